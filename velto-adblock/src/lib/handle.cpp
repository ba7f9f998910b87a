#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/owned.hpp>
#include <zub_process/storage.hpp>

#include "../catalog/json_forms.hpp"
#include "inner.hpp"

namespace velto_adblock {

namespace fs = std::filesystem;
using detail::json;


namespace {

constexpr std::string_view TARGET = "velto_adblock";

void warn(std::string text) { zub_base::log::write(zub_base::log::Level::Warn, TARGET, text); }

// At most the first `most` bytes of the file; none when it does not exist.
zub_base::Result<std::optional<std::string>, std::string> read_at_most(const fs::path& path, std::uint64_t most)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string> {};
        return zub_base::Err { std::string(std::strerror(errno)) };
    }
    std::string text;
    char buffer[65536];
    while (text.size() < most) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - text.size()));
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::string why = std::strerror(errno);
            ::close(fd);
            return zub_base::Err { std::move(why) };
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(text));
}

// A list larger than a download may bring (kept by an older build, or put
// there by hand) would be read and compiled whole at every start: it is
// moved aside, said, and downloaded again, and the others go on blocking.
void set_aside_too_large(const fs::path& path, const SourceId& id, std::uint64_t most, ListStates& states,
                         std::uint64_t now)
{
    std::string why
        = "the stored list is larger than " + std::to_string(most) + " bytes, the most a download may bring";
    zub_base::move_aside_corrupt(path, TARGET, why);
    warn("the content blocker's list " + id.text() + " on disk is larger than " + std::to_string(most)
         + " bytes; it is set aside, left out of blocking and downloaded again");
    ListState& state = states[id];
    state.content_hash.reset();
    state.next_fetch = now;
    state.last_result = UpdateOutcome::failed(why + "; it was set aside");
}

// The states of the lists, and when "state.json" cannot be read, the states
// of the lists still on disk made again from the files themselves: a lost
// state file must not leave blocking off while the lists are intact. The
// damaged file is kept aside; each step is logged. No list is read past
// `most` bytes, the download's limit.
ListStates states_on_disk(const fs::path& dir, const Settings& settings, std::uint64_t now, std::uint64_t most)
{
    // Read and parsed once: the window waits for this.
    const fs::path file = dir / "state.json";
    auto text = zub_base::read_file(file);
    std::optional<ListStates> parsed;
    if (text.is_ok() && text.value())
        parsed = parse_state(*text.value());
    bool damaged = text.is_ok() && text.value() && !parsed;
    ListStates states = parsed.value_or(ListStates {});
    if (damaged) {
        warn("the content blocker's state.json is damaged; its lists' states are made again from the lists on disk");
        zub_base::move_aside_corrupt(file, TARGET, "not a state file");
    }
    std::vector<Source> known(catalog().begin(), catalog().end());
    known.insert(known.end(), settings.custom.begin(), settings.custom.end());
    bool rebuilt = false;
    for (const Source& source : known) {
        const fs::path path = list_path(dir, source.id);
        std::error_code ec;
        if (auto size = fs::file_size(path, ec); !ec && size > most) {
            set_aside_too_large(path, source.id, most, states, now);
            rebuilt = true;
            continue;
        }
        if (auto it = states.find(source.id); it != states.end() && it->second.content_hash)
            continue;
        // One byte past the limit tells a list that grew over it since.
        auto list = read_at_most(path, std::max(most, most + 1));
        if (!list.is_ok() || !list.value())
            continue;
        const std::string& body = *list.value();
        if (body.size() > most) {
            set_aside_too_large(path, source.id, most, states, now);
            rebuilt = true;
            continue;
        }
        auto counts = scan_list(body, source.format == ListFormat::Hosts);
        if (counts.is_error()) {
            warn("the content blocker's list " + source.id.text() + " on disk cannot be read (" + counts.error()
                 + "); it is downloaded again");
            continue;
        }
        ListState state;
        state.url = source.urls.empty() ? std::nullopt : std::optional(source.urls.front());
        state.bytes = body.size();
        state.content_hash = content_hash(body);
        state.rules = counts.value();
        state.changed_at = now;
        // Due now: the next update asks for it again, unconditionally.
        state.next_fetch = now;
        states[source.id] = std::move(state);
        rebuilt = true;
        warn("the content blocker took the state of " + source.id.text() + " from its list on disk");
    }
    if (rebuilt || damaged) {
        if (auto written = write_state(dir, states); written.is_error())
            warn("the content blocker's state could not be saved: " + written.error().message());
    }
    return states;
}

} // namespace

zub_base::Result<AdBlock, Error> AdBlock::Builder::build()
{
    fs::path folder;
    if (dir) {
        folder = *dir;
    } else if (auto base = zub_process::storage::cache_dir()) {
        folder = *base / "adblock";
    } else {
        return zub_base::Err { Error::no_cache_dir() };
    }
    // The download pass follows redirects itself, checking each hop.
    auto inner = std::make_shared<Inner>(
        client ? *client : zub_part_http::ClientBuilder().redirects(zub_part_http::Redirects::never()).build());
    inner->dir = std::move(folder);
    inner->clock = clock ? clock : std::make_shared<SystemClock>();
    inner->states = states_on_disk(inner->dir, settings, inner->now(), max_download);
    inner->max_download = max_download;
    inner->rules_per_list = rules_per_list;
    inner->download_deadline = download_deadline;
    inner->settings = std::move(settings);
    return AdBlock(std::move(inner));
}

void Inner::notify()
{
    std::vector<std::shared_ptr<std::function<void()>>> copy;
    {
        std::lock_guard lock(listeners_lock);
        copy = listeners;
    }
    for (const auto& l : copy)
        (*l)();
}

std::pair<std::vector<Input>, std::vector<SourceId>> Inner::inputs_in(const Settings& s, const Level& level) const
{
    std::pair<std::vector<Input>, std::vector<SourceId>> out;
    std::lock_guard lock(states_lock);
    for (const SourceId& id : s.sources_for(level)) {
        auto source = s.source(id);
        if (!source) {
            out.second.push_back(id);
            continue;
        }
        auto it = states.find(id);
        fs::path path = list_path(dir, id);
        std::error_code ec;
        if (it != states.end() && it->second.content_hash && fs::is_regular_file(path, ec)) {
            out.first.push_back(Input { path, *it->second.content_hash, id, source->format, source->purpose });
            continue;
        }
        out.second.push_back(id);
    }
    return out;
}

std::optional<std::uint64_t> Inner::next_update() const
{
    std::vector<Source> active = active_sources();
    std::lock_guard lock(states_lock);
    std::uint64_t t = now();
    std::optional<std::uint64_t> best;
    for (const Source& s : active) {
        std::uint64_t due = t;
        std::error_code ec;
        if (auto it = states.find(s.id); it != states.end() && it->second.next_fetch && fs::exists(list_path(dir, s.id), ec))
            due = *it->second.next_fetch;
        best = best ? std::min(*best, due) : due;
    }
    return best;
}

std::vector<std::uint64_t> Inner::engine_hashes() const
{
    std::shared_lock lock(compiled_lock);
    std::vector<std::uint64_t> out;
    for (const auto& [level, c] : compiled)
        out.push_back(c->hash);
    return out;
}

std::vector<Source> sources_of(const Settings& settings)
{
    std::vector<Source> out;
    for (const Level& level : settings.active_levels())
        for (const SourceId& id : settings.sources_for(level)) {
            if (std::any_of(out.begin(), out.end(), [&](const Source& s) { return s.id == id; }))
                continue;
            if (auto s = settings.source(id))
                out.push_back(std::move(*s));
        }
    return out;
}

Settings AdBlock::settings() const { return m_inner->settings_copy(); }

namespace {
void changed(const std::shared_ptr<Inner>& inner)
{
    if (inner->started.load())
        cycle(inner);
    inner->notify();
}
} // namespace

void AdBlock::set_settings(Settings settings)
{
    {
        std::unique_lock lock(m_inner->settings_lock);
        m_inner->settings = std::move(settings);
    }
    {
        std::lock_guard lock(m_inner->kept_lock);
        m_inner->kept_levels.clear();
    }
    changed(m_inner);
}

Level AdBlock::level() const
{
    std::shared_lock lock(m_inner->settings_lock);
    return m_inner->settings.level;
}

void AdBlock::set_level(Level level)
{
    {
        std::unique_lock lock(m_inner->settings_lock);
        m_inner->settings.level = std::move(level);
    }
    changed(m_inner);
}

Level AdBlock::level_for(std::string_view host) const
{
    std::shared_lock lock(m_inner->settings_lock);
    return m_inner->settings.level_for(host);
}

void AdBlock::set_site_level(std::string_view host, std::optional<Level> level)
{
    {
        std::unique_lock lock(m_inner->settings_lock);
        m_inner->settings.sites.set(host, std::move(level));
    }
    changed(m_inner);
}

void AdBlock::on_change(std::function<void()> listener)
{
    std::lock_guard lock(m_inner->listeners_lock);
    m_inner->listeners.push_back(std::make_shared<std::function<void()>>(std::move(listener)));
}

void AdBlock::start()
{
    if (m_inner->started.exchange(true))
        return;
    cycle(m_inner);
}

void AdBlock::stop()
{
    m_inner->started.store(false);
    std::optional<zub_async::TimerId> timer;
    {
        std::lock_guard lock(m_inner->timer_lock);
        timer = std::exchange(m_inner->timer, std::nullopt);
    }
    if (timer)
        zub_async::unschedule(*timer);
}

Status AdBlock::status() const
{
    Level level = this->level();
    if (level.is_off())
        return Status {};
    {
        std::shared_lock lock(m_inner->compiled_lock);
        if (auto it = m_inner->compiled.find(level); it != m_inner->compiled.end())
            return Status { Status::Kind::Ready, it->second->engines.size(), it->second->missing, {} };
    }
    if (m_inner->compiling.load() > 0)
        return Status { Status::Kind::Loading, 0, {}, {} };
    {
        std::lock_guard lock(m_inner->error_lock);
        if (m_inner->last_error)
            return Status { Status::Kind::Failed, 0, {}, *m_inner->last_error };
    }
    auto inputs = m_inner->inputs_in(m_inner->settings_copy(), level);
    return Status { inputs.first.empty() ? Status::Kind::WaitingForLists : Status::Kind::Loading, 0, {}, {} };
}

std::vector<ListInfo> AdBlock::lists() const
{
    Settings s = m_inner->settings_copy();
    ListStates states;
    {
        std::lock_guard lock(m_inner->states_lock);
        states = m_inner->states;
    }
    std::vector<SourceId> ids;
    auto gather = [&](const SourceId& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const Level& level : s.active_levels())
        for (const SourceId& id : s.sources_for(level))
            gather(id);
    for (const auto& [id, state] : states)
        gather(id);
    std::vector<ListInfo> out;
    for (const SourceId& id : ids) {
        auto source = s.source(id);
        if (!source)
            continue;
        ListInfo info { std::move(*source), std::nullopt, false };
        if (auto it = states.find(id); it != states.end())
            info.state = it->second;
        std::error_code ec;
        info.downloaded = fs::is_regular_file(list_path(m_inner->dir, id), ec);
        out.push_back(std::move(info));
    }
    return out;
}

std::optional<std::chrono::system_clock::time_point> AdBlock::next_update() const
{
    auto secs = m_inner->next_update();
    if (!secs)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(*secs)));
}

std::shared_ptr<const Compiled> AdBlock::compiled_for(std::string_view host) const
{
    std::shared_lock lock(m_inner->settings_lock);
    const Settings& s = m_inner->settings;
    auto site = s.sites.get(host);
    const Level& level = site ? *site : s.level;
    if (level.is_off())
        return nullptr;
    std::shared_lock engines(m_inner->compiled_lock);
    auto it = m_inner->compiled.find(level);
    return it == m_inner->compiled.end() ? nullptr : it->second;
}

BlockedCounts AdBlock::blocked(std::string_view host) const
{
    std::string h = normalize_host(host);
    std::lock_guard lock(m_inner->blocked_lock);
    auto it = m_inner->blocked.find(h);
    return it == m_inner->blocked.end() ? BlockedCounts {} : it->second;
}

BlockedCounts AdBlock::blocked_total() const
{
    BlockedCounts sum;
    std::lock_guard lock(m_inner->blocked_lock);
    for (const auto& [host, c] : m_inner->blocked) {
        sum.total += c.total;
        for (std::size_t i = 0; i < sum.by_purpose.size(); ++i)
            sum.by_purpose[i] += c.by_purpose[i];
    }
    return sum;
}

std::vector<std::pair<std::string, BlockedCounts>> AdBlock::blocked_by_host() const
{
    std::vector<std::pair<std::string, BlockedCounts>> out;
    {
        std::lock_guard lock(m_inner->blocked_lock);
        out.assign(m_inner->blocked.begin(), m_inner->blocked.end());
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

void AdBlock::reset_stats(std::optional<std::string_view> host)
{
    std::lock_guard lock(m_inner->blocked_lock);
    if (host)
        m_inner->blocked.erase(normalize_host(*host));
    else
        m_inner->blocked.clear();
}

Decision AdBlock::decide(const RequestInfo& request) const
{
    std::string_view page_host = request.page_host();
    auto engine = compiled_for(page_host);
    if (!engine)
        return {};
    EngineDecision d = engine->decide(request);
    if (d.purpose) {
        std::lock_guard lock(m_inner->blocked_lock);
        BlockedCounts& c = m_inner->blocked[normalize_host(page_host)];
        ++c.total;
        ++c.by_purpose[static_cast<std::size_t>(*d.purpose)];
    }
    return d.decision;
}

CosmeticResources AdBlock::cosmetic(std::string_view page_url) const
{
    auto engine = compiled_for(url_host(page_url));
    if (!engine)
        return {};
    return engine->cosmetic(page_url);
}

std::vector<std::string> AdBlock::generic_selectors(std::string_view page_url, std::span<const std::string> classes,
                                                    std::span<const std::string> ids,
                                                    std::span<const std::string> exceptions) const
{
    auto engine = compiled_for(url_host(page_url));
    if (!engine)
        return {};
    return engine->generic_selectors(classes, ids, exceptions);
}

namespace {

struct ScriptMessage {
    bool ids = false;
    std::string url;
    std::vector<std::string> classes;
    std::vector<std::string> id_names;
};

std::optional<std::vector<std::string>> names(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end())
        return std::vector<std::string> {};
    if (!it->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const json& e : *it) {
        if (!e.is_string())
            return std::nullopt;
        if (out.size() < MESSAGE_NAMES_LIMIT)
            out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<ScriptMessage> read_message(std::string_view text)
{
    if (text.size() > MESSAGE_BYTES_LIMIT)
        return std::nullopt;
    try {
        json j = json::parse(text);
        if (!j.is_object())
            return std::nullopt;
        auto type = j.find("type");
        auto url = j.find("url");
        if (type == j.end() || !type->is_string() || url == j.end() || !url->is_string())
            return std::nullopt;
        ScriptMessage m;
        m.url = url->get<std::string>();
        std::string t = type->get<std::string>();
        if (t == "page")
            return m;
        if (t != "ids")
            return std::nullopt;
        m.ids = true;
        auto classes = names(j, "classes");
        auto ids = names(j, "ids");
        if (!classes || !ids)
            return std::nullopt;
        m.classes = std::move(*classes);
        m.id_names = std::move(*ids);
        return m;
    } catch (...) {
        return std::nullopt;
    }
}

constexpr std::string_view NOTHING_TO_HIDE = R"({"generichide":true,"hide":[]})";

json selector_array(const std::vector<std::string>& selectors)
{
    json arr = json::array();
    for (const std::string& s : selectors)
        arr.push_back(s);
    return arr;
}

} // namespace

std::optional<std::string> AdBlock::handle_script_message(std::string_view text) const
{
    auto message = read_message(text);
    if (!message)
        return std::nullopt;
    // Blocking off for the site: nothing on the page can be hidden, and the
    // script stops noting the page's names once it reads generichide.
    if (!message->ids && level_for(url_host(message->url)).is_off())
        return std::string(NOTHING_TO_HIDE);
    CosmeticResources resources = cosmetic(message->url);
    if (!message->ids) {
        if (resources.hide_selectors.empty() && !resources.generichide)
            return std::nullopt;
        json reply = json::object();
        reply["generichide"] = resources.generichide;
        reply["hide"] = selector_array(resources.hide_selectors);
        return reply.dump();
    }
    if (resources.generichide)
        return std::nullopt;
    std::vector<std::string> selectors
        = generic_selectors(message->url, message->classes, message->id_names, resources.exceptions);
    json hide = selector_array(selectors);
    if (hide.empty())
        return std::nullopt;
    json reply = json::object();
    reply["hide"] = std::move(hide);
    return reply.dump();
}

zub_async::Task<zub_base::Result<void, Error>> AdBlock::prepare() const { return prepare_levels(m_inner); }

zub_async::Task<zub_base::Result<void, Error>> AdBlock::compile_level(Settings settings, Level level) const
{
    return velto_adblock::compile_level(m_inner, std::move(settings), std::move(level));
}

zub_async::Task<zub_base::Result<ContentRules, Error>> AdBlock::content_rules_for(Settings settings, Level level) const
{
    return velto_adblock::content_rules_for(m_inner, std::move(settings), std::move(level));
}

zub_async::Task<UpdateReport> AdBlock::update(bool force) const { return update_pass(m_inner, force); }

zub_async::Task<StageReport> AdBlock::stage(Settings settings) const
{
    return velto_adblock::stage(m_inner, std::move(settings));
}

zub_async::Task<zub_base::Result<CheckedList, std::string>> AdBlock::check_list(std::string address) const
{
    return velto_adblock::check_list(m_inner, std::move(address));
}

const fs::path& AdBlock::dir() const { return m_inner->dir; }

std::string AdBlock::decider_config(std::optional<std::string> fixture_base) const
{
    json doc = json::object();
    doc["version"] = 1;
    if (fixture_base)
        doc["fixture_base"] = std::move(*fixture_base);
    std::shared_lock lock(m_inner->settings_lock);
    const Settings& s = m_inner->settings;
    doc["global"] = s.level.cache_key();
    json sites = json::object();
    for (const auto& [host, level] : s.sites.entries())
        sites[host] = level.cache_key();
    doc["sites"] = std::move(sites);
    json levels = json::object();
    std::shared_lock engines(m_inner->compiled_lock);
    for (const auto& [level, c] : m_inner->compiled) {
        json l = json::object();
        l["engine"] = c->cache_file.string();
        // An engine whose file could not be written travels inline: a web
        // process without it would let every request of the level through.
        if (c->unwritten) {
            zub_base::Owned<char, g_free> text(
                g_base64_encode(reinterpret_cast<const guchar*>(c->unwritten->data()), c->unwritten->size()));
            l["engine_data"] = text.get();
        }
        l["document_blocking"] = c->document_blocking;
        l["same_site_blocking"] = c->same_site_blocking;
        levels[level.cache_key()] = std::move(l);
    }
    doc["levels"] = std::move(levels);
    return doc.dump();
}

std::vector<fs::path> AdBlock::decider_files() const
{
    std::shared_lock engines(m_inner->compiled_lock);
    std::vector<fs::path> out;
    for (const auto& [level, c] : m_inner->compiled)
        out.push_back(c->cache_file);
    return out;
}

} // namespace velto_adblock
