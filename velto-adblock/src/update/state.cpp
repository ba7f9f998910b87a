#include <velto_adblock/update.hpp>

#include <algorithm>
#include <system_error>

#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>

#include "../catalog/json_forms.hpp"
#include "../catalog/text.hpp"

namespace velto_adblock {

using detail::json;

std::uint64_t unix(std::chrono::system_clock::time_point time)
{
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::string to_utf8(std::string_view bytes) { return zub_base::utf8::make_valid(bytes); }

std::string content_hash(std::string_view text) { return hex(fnv1a(text)); }

std::filesystem::path list_path(const std::filesystem::path& dir, const SourceId& id)
{
    return dir / (id.file_stem() + ".txt");
}

zub_base::Result<void, zub_base::IoError> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                       zub_base::Sync sync)
{
    if (auto made = zub_base::create_private_directories(path.parent_path()); made.is_error())
        return zub_base::Err { made.error() };
    return zub_base::write_file_atomically(path, bytes, zub_base::FileMode::Private, sync);
}

namespace {

json outcome_json(const UpdateOutcome& o)
{
    json j = json::object();
    switch (o.kind) {
    case UpdateOutcome::Kind::Updated:
        j["result"] = "updated";
        break;
    case UpdateOutcome::Kind::NotModified:
        j["result"] = "not-modified";
        break;
    case UpdateOutcome::Kind::NotDue:
        j["result"] = "not-due";
        break;
    case UpdateOutcome::Kind::Failed:
        j["result"] = "failed";
        j["error"] = o.error;
        break;
    }
    return j;
}

template <class T>
json opt(const std::optional<T>& v)
{
    return v ? json(*v) : json(nullptr);
}

json state_to_json(const ListState& s)
{
    json j = json::object();
    j["url"] = opt(s.url);
    j["etag"] = opt(s.etag);
    j["last_modified"] = opt(s.last_modified);
    j["fetched_at"] = opt(s.fetched_at);
    j["changed_at"] = opt(s.changed_at);
    j["next_fetch"] = opt(s.next_fetch);
    j["refresh_secs"] = opt(s.refresh_secs);
    j["failures"] = s.failures;
    j["bytes"] = s.bytes;
    j["content_hash"] = opt(s.content_hash);
    json rules = json::object();
    rules["network"] = s.rules.network;
    rules["cosmetic"] = s.rules.cosmetic;
    rules["unsupported"] = s.rules.unsupported;
    j["rules"] = std::move(rules);
    j["last_result"] = s.last_result ? outcome_json(*s.last_result) : json(nullptr);
    return j;
}

struct Unreadable {};

std::optional<std::string> read_text(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Unreadable {};
    return it->get<std::string>();
}

template <class T>
std::optional<T> read_number(const json& j, const char* key, bool nullable)
{
    auto it = j.find(key);
    if (it == j.end())
        return std::nullopt;
    if (it->is_null() && nullable)
        return std::nullopt;
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0))
        throw Unreadable {};
    auto v = it->get<std::uint64_t>();
    if (v > std::numeric_limits<T>::max())
        throw Unreadable {};
    return static_cast<T>(v);
}

ListState state_from_json(const json& j)
{
    if (!j.is_object())
        throw Unreadable {};
    ListState s;
    s.url = read_text(j, "url");
    s.etag = read_text(j, "etag");
    s.last_modified = read_text(j, "last_modified");
    s.fetched_at = read_number<std::uint64_t>(j, "fetched_at", true);
    s.changed_at = read_number<std::uint64_t>(j, "changed_at", true);
    s.next_fetch = read_number<std::uint64_t>(j, "next_fetch", true);
    s.refresh_secs = read_number<std::uint64_t>(j, "refresh_secs", true);
    s.failures = read_number<std::uint32_t>(j, "failures", false).value_or(0);
    s.bytes = read_number<std::uint64_t>(j, "bytes", false).value_or(0);
    s.content_hash = read_text(j, "content_hash");
    if (auto it = j.find("rules"); it != j.end()) {
        if (!it->is_object())
            throw Unreadable {};
        s.rules.network = read_number<std::uint32_t>(*it, "network", false).value_or(0);
        s.rules.cosmetic = read_number<std::uint32_t>(*it, "cosmetic", false).value_or(0);
        s.rules.unsupported = read_number<std::uint32_t>(*it, "unsupported", false).value_or(0);
    }
    if (auto it = j.find("last_result"); it != j.end() && !it->is_null()) {
        if (!it->is_object())
            throw Unreadable {};
        auto tag = read_text(*it, "result");
        if (!tag)
            throw Unreadable {};
        if (*tag == "updated")
            s.last_result = UpdateOutcome::updated();
        else if (*tag == "not-modified")
            s.last_result = UpdateOutcome::not_modified();
        else if (*tag == "not-due")
            s.last_result = UpdateOutcome::not_due();
        else if (*tag == "failed") {
            auto error = read_text(*it, "error");
            if (!error)
                throw Unreadable {};
            s.last_result = UpdateOutcome::failed(*error);
        } else
            throw Unreadable {};
    }
    return s;
}

} // namespace

std::string state_json(const ListStates& lists)
{
    json doc = json::object();
    doc["version"] = 1;
    json members = json::object();
    for (const auto& [id, state] : lists) // the map's order is the identifiers' byte order
        members[id.text()] = state_to_json(state);
    doc["lists"] = std::move(members);
    return doc.dump(2);
}

std::optional<ListStates> parse_state(std::string_view text)
{
    try {
        json doc = json::parse(text);
        if (!doc.is_object())
            return std::nullopt;
        auto version = read_number<std::uint32_t>(doc, "version", false).value_or(0);
        ListStates out;
        if (auto it = doc.find("lists"); it != doc.end()) {
            if (!it->is_object())
                return std::nullopt;
            for (auto m = it->begin(); m != it->end(); ++m)
                out[SourceId(m.key())] = state_from_json(m.value());
        }
        if (version != 1)
            return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

ListStates read_state(const std::filesystem::path& dir)
{
    auto text = zub_base::read_file(dir / "state.json");
    if (!text || !text.value())
        return {};
    return parse_state(**text).value_or(ListStates {});
}

zub_base::Result<void, zub_base::IoError> write_state(const std::filesystem::path& dir, const ListStates& lists)
{
    return write_atomic(dir / "state.json", state_json(lists));
}

namespace {

using detail::ascii_lower;
using detail::trim_ascii;
constexpr auto is_space = detail::is_ascii_space;

// Lines split at "\n" with a "\r" before it dropped, then trimmed.
template <class F>
void each_line(std::string_view text, F&& f)
{
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!f(trim_ascii(line)))
            return;
        if (nl == std::string_view::npos)
            return;
        pos = nl + 1;
    }
}

// Splits at white space.
std::size_t word_count(std::string_view s, std::string_view* first = nullptr, std::string_view* second = nullptr)
{
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i]))
            ++i;
        if (i >= s.size())
            break;
        std::size_t start = i;
        while (i < s.size() && !is_space(s[i]))
            ++i;
        if (n == 0 && first)
            *first = s.substr(start, i - start);
        if (n == 1 && second)
            *second = s.substr(start, i - start);
        ++n;
    }
    return n;
}

bool contains_any(std::string_view line, std::initializer_list<std::string_view> needles)
{
    for (std::string_view n : needles)
        if (line.find(n) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

bool detect_format(std::string_view text, bool declared_hosts)
{
    if (declared_hosts)
        return true;
    int seen = 0;
    bool all_hosts = true;
    each_line(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '!' || line.front() == '#')
            return true;
        std::string_view content = line.substr(0, line.find('#'));
        std::string_view first;
        if (word_count(content, &first) != 2
            || !(first == "0.0.0.0" || first == "127.0.0.1" || first == "::" || first == "::1")) {
            all_hosts = false;
            return false;
        }
        return ++seen < 20;
    });
    return seen > 0 && all_hosts;
}

bool is_cosmetic(std::string_view line)
{
    return contains_any(line, { "##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#%#" });
}

zub_base::Result<RuleCounts, std::string> scan_list(std::string_view text, bool declared_hosts)
{
    bool hosts = detect_format(text, declared_hosts);
    std::string_view head = text;
    while (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    head = detail::trim_unicode(head);
    if (head.starts_with('<'))
        return zub_base::Err { std::string("the response is an HTML page, not a filter list") };
    RuleCounts counts;
    each_line(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '!' || line.front() == '[')
            return true;
        if (hosts) {
            if (line.front() == '#')
                return true;
            std::size_t words = word_count(line.substr(0, line.find('#')));
            if (words == 1 || words == 2)
                ++counts.network;
            return true;
        }
        if (line == "#" || line.starts_with("# "))
            return true;
        bool cosmetic = is_cosmetic(line);
        ++(cosmetic ? counts.cosmetic : counts.network);
        if (contains_any(line, { "##+js(", "#@#+js(", "#%#", "#$#", "$$", "##^" })) {
            ++counts.unsupported;
        } else if (!cosmetic) {
            if (auto dollar = line.rfind('$'); dollar != std::string_view::npos) {
                std::string_view options = line.substr(dollar + 1);
                bool unsupported = false;
                while (!unsupported) {
                    auto comma = options.find(',');
                    std::string_view option = options.substr(0, comma);
                    while (option.starts_with('~'))
                        option.remove_prefix(1);
                    for (std::string_view p : { "redirect=", "redirect-rule=", "replace=", "removeparam", "urltransform", "hls=" })
                        if (option.starts_with(p))
                            unsupported = true;
                    if (comma == std::string_view::npos)
                        break;
                    options.remove_prefix(comma + 1);
                }
                if (unsupported)
                    ++counts.unsupported;
            }
        }
        return true;
    });
    if (counts.network + counts.cosmetic == 0)
        return zub_base::Err { std::string("the list has no rules") };
    return counts;
}

std::optional<std::string> list_title(std::string_view text)
{
    std::optional<std::string> found;
    int n = 0;
    each_line(text, [&](std::string_view line) {
        if (++n > 40)
            return false;
        if (!line.starts_with('!'))
            return true;
        line.remove_prefix(1);
        line = trim_ascii(line);
        if (!line.starts_with("Title:"))
            return true;
        std::string_view title = trim_ascii(line.substr(6));
        if (title.empty())
            return true;
        // The first 80 characters.
        std::size_t pos = 0;
        for (int chars = 0; chars < 80 && pos < title.size(); ++chars)
            (void)zub_base::utf8::decode(title, pos);
        found = std::string(title.substr(0, pos));
        return false;
    });
    return found;
}

std::optional<ExpiresSeconds> parse_expires(std::string_view text)
{
    std::optional<ExpiresSeconds> found;
    int n = 0;
    each_line(text, [&](std::string_view line) {
        if (++n > 64)
            return false;
        if (line.empty() || line.front() == '[' || line.front() == '#')
            return true;
        if (line.front() != '!')
            return false; // a rule ends the header
        std::string_view comment = trim_ascii(line.substr(1));
        auto colon = comment.find(':');
        if (colon == std::string_view::npos)
            return true;
        std::string key = ascii_lower(trim_ascii(comment.substr(0, colon)));
        if (key != "expires")
            return true;
        std::string_view number, unit;
        std::size_t words = word_count(comment.substr(colon + 1), &number, &unit);
        if (words == 0)
            return false;
        auto parsed = zub_base::parse::decimal<std::uint64_t>(number);
        if (!parsed)
            return false;
        std::uint64_t value = *parsed;
        std::string u = words >= 2 ? ascii_lower(unit) : std::string("days");
        std::uint64_t scale = u.starts_with('d') ? 86400 : u.starts_with('h') ? 3600 : 0;
        if (scale == 0 || value > UINT64_MAX / scale)
            return false;
        found = ExpiresSeconds(value * scale);
        return false;
    });
    return found;
}

std::chrono::seconds refresh_interval(std::optional<ExpiresSeconds> expires)
{
    std::uint64_t s = expires.value_or(ExpiresSeconds(86400)).count();
    return std::chrono::seconds(static_cast<std::int64_t>(std::clamp<std::uint64_t>(s, 3600, 1209600)));
}

std::chrono::seconds retry_delay(std::uint32_t failures)
{
    std::uint32_t n = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 16);
    std::uint64_t d = 900ull << n;
    return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(d, 43200)));
}

std::uint64_t jitter(const SourceId& id, std::uint64_t now, std::uint64_t span_secs)
{
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((now >> (8 * i)) & 0xff);
    std::uint64_t h = fnv1a_more(fnv1a(id.text()), std::string_view(bytes, 8));
    return h % (span_secs / 10 + 1);
}

void succeed(ListState& state, const SourceId& id, std::uint64_t now, std::chrono::seconds refresh, UpdateOutcome outcome)
{
    auto r = static_cast<std::uint64_t>(std::max<std::int64_t>(refresh.count(), 0));
    state.fetched_at = now;
    state.failures = 0;
    state.next_fetch = now + r + jitter(id, now, r);
    state.last_result = std::move(outcome);
}

void fail(ListState& state, const SourceId& id, std::uint64_t now, std::string message)
{
    if (state.failures < UINT32_MAX)
        ++state.failures;
    auto d = static_cast<std::uint64_t>(retry_delay(state.failures).count());
    state.next_fetch = now + d + jitter(id, now, d);
    state.last_result = UpdateOutcome::failed(std::move(message));
}

} // namespace velto_adblock
