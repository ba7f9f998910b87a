#include <velto_adblock/compile.hpp>
#include <velto_adblock/update.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <velto_filters/filter_set.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>

#include "../catalog/text.hpp"

namespace velto_adblock {

namespace fs = std::filesystem;

namespace {

// Runs work(i) for each i below n side by side: the first on this thread,
// each other on a thread of its own (on this one too when none can be had).
// A work that threw is thrown again once all have ended.
template <class Work>
void side_by_side(std::size_t n, Work&& work)
{
    std::vector<std::exception_ptr> failures(n);
    auto guarded = [&](std::size_t i) {
        try {
            work(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    std::size_t here_from = 1;
    for (; here_from < n; ++here_from) {
        try {
            helpers.emplace_back(guarded, here_from);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (n > 0)
        guarded(0);
    for (std::size_t i = here_from; i < n; ++i)
        guarded(i);
    for (std::thread& helper : helpers)
        helper.join();
    for (const std::exception_ptr& failed : failures)
        if (failed)
            std::rethrow_exception(failed);
}

} // namespace

std::uint64_t inputs_hash(const Level& level, std::span<const Input> inputs)
{
    std::uint64_t h = fnv1a_more(0xdb9c1247035e4a2eull, level.cache_key());
    for (const Input& in : inputs) {
        h = fnv1a_more(h, in.id.text());
        char bytes[3] = { '\0', static_cast<char>(in.purpose), static_cast<char>(in.format) };
        h = fnv1a_more(h, std::string_view(bytes, 3));
        h = fnv1a_more(h, in.content_hash);
        h = fnv1a_more(h, std::string_view("\0", 1));
    }
    return h;
}

std::string engine_file_name(const Level& level, std::uint64_t hash)
{
    return "engine-" + level.cache_key() + "-" + hex(hash) + ".bin";
}

using detail::trim_ascii;

bool is_generichide_exception(std::string_view line)
{
    if (line.size() < 2 || !line.starts_with("@@"))
        return false;
    auto dollar = line.rfind('$');
    if (dollar == std::string_view::npos)
        return false;
    std::string_view options = line.substr(dollar + 1);
    for (;;) {
        auto comma = options.find(',');
        std::string_view option = trim_ascii(options.substr(0, comma));
        if (option == "generichide" || option == "ghide" || option == "elemhide" || option == "ehide")
            return true;
        if (comma == std::string_view::npos)
            return false;
        options.remove_prefix(comma + 1);
    }
}

namespace {

// A trimmed line of a form left out of the engines: "#$#", "#@$#", "#%#",
// "#@%#", "##+js(" or "#@#+js(" anywhere in it. Each reads "#", perhaps "@",
// then "$#", "%#" or "#+js(": the bytes after each "#" are read once, where
// comparing every form there cost six calls for each "#" of a list.
bool is_page_script(std::string_view line)
{
    constexpr std::string_view SCRIPTLET = "#+js(";
    for (auto at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1)) {
        std::string_view from = line.substr(at + 1);
        if (!from.empty() && from.front() == '@')
            from.remove_prefix(1);
        if (from.size() >= 2 && (from[0] == '$' || from[0] == '%') && from[1] == '#')
            return true;
        if (from.substr(0, SCRIPTLET.size()) == SCRIPTLET)
            return true;
    }
    return false;
}

// The list cleaned where it lies: a kept line is never longer than the line
// it was, so each moves down within the text in place of being copied to a
// second one of megabytes. The generichide exceptions are gathered on the way.
void clean_in_place(std::string& text, std::string* generichide)
{
    if (!zub_base::utf8::is_valid(text))
        text = to_utf8(text);
    std::size_t kept = 0;
    std::size_t at = 0;
    for (;;) {
        std::string_view rest = std::string_view(text).substr(at);
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_ascii(line);
        if (!is_page_script(line)) {
            if (generichide && is_generichide_exception(line)) {
                *generichide += line;
                *generichide += '\n';
            }
            std::memmove(text.data() + kept, line.data(), line.size());
            kept += line.size();
            // Only a last line without its newline can have no byte left for one.
            if (kept < text.size())
                text[kept] = '\n';
            else
                text.push_back('\n');
            ++kept;
        }
        if (nl == std::string_view::npos)
            break;
        at += nl + 1;
    }
    text.resize(kept);
}

} // namespace

std::string clean_list(std::string_view bytes)
{
    std::string text(bytes);
    clean_in_place(text, nullptr);
    return text;
}

ReadInputs read_inputs(std::span<const Input> inputs)
{
    // Each list is read and cleaned on its own: megabytes each.
    std::vector<std::optional<std::string>> cleaned(inputs.size());
    std::vector<std::string> generichide(inputs.size());
    side_by_side(inputs.size(), [&](std::size_t i) {
        if (auto bytes = zub_base::read_file(inputs[i].path); bytes && bytes.value()) {
            clean_in_place(**bytes, &generichide[i]);
            cleaned[i] = std::move(**bytes);
        }
    });
    ReadInputs out;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (cleaned[i]) {
            out.texts.emplace_back(inputs[i], std::move(*cleaned[i]));
            out.generichide += generichide[i];
        } else {
            out.unreadable.push_back(inputs[i].id);
        }
    }
    return out;
}

void remove_stale(const fs::path& dir, std::string_view prefix, const fs::path& keep)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path& path = it->path();
        if (path == keep)
            continue;
        std::string name = to_utf8(path.filename().string());
        if (!name.starts_with(prefix))
            continue;
        std::error_code ignored;
        if (it->is_directory(ignored))
            fs::remove_all(path, ignored);
        else
            fs::remove(path, ignored);
    }
}

namespace {

std::mutex BUILD;

velto_filters::ListFormat effective_format(std::string_view text, ListFormat declared)
{
    return detect_format(text, declared == ListFormat::Hosts) ? velto_filters::ListFormat::Hosts
                                                              : velto_filters::ListFormat::Standard;
}

} // namespace

zub_base::Result<std::shared_ptr<const Compiled>, Error> load_or_build(const fs::path& dir, const Level& level,
                                                                       std::span<const Input> inputs,
                                                                       std::vector<SourceId> missing,
                                                                       zub_base::Sync sync)
{
    std::lock_guard build(BUILD);
    std::uint64_t hash = inputs_hash(level, inputs);
    fs::path file = dir / engine_file_name(level, hash);

    auto made = [&](std::vector<SourceEngine> engines, std::vector<SourceId> missing_ids) {
        auto c = std::make_shared<Compiled>();
        c->engines = std::move(engines);
        c->missing = std::move(missing_ids);
        c->hash = hash;
        c->document_blocking = level.document_blocking();
        c->same_site_blocking = level.same_site_blocking();
        c->cache_file = file;
        return std::shared_ptr<const Compiled>(std::move(c));
    };

    if (auto bytes = zub_base::read_file(file); bytes && bytes.value()) {
        std::vector<std::pair<SourceId, Purpose>> expected;
        for (const Input& in : inputs)
            expected.emplace_back(in.id, in.purpose);
        if (auto engines = parse_engine_file(**bytes, expected)) {
            for (std::size_t i = 0; i < engines->size(); ++i)
                (*engines)[i].purpose = inputs[i].purpose;
            return made(std::move(*engines), std::move(missing));
        }
    }

    ReadInputs read = read_inputs(inputs);
    if (!read.unreadable.empty()) {
        std::string names;
        for (const SourceId& id : read.unreadable) {
            if (!names.empty())
                names += ", ";
            names += id.text();
        }
        return zub_base::Err { Error::cache_file("stored lists are missing: " + names) };
    }

    const std::string& generichide = read.generichide;

    // Each list's engine is built from its own text: side by side, a first
    // start after an update waits for the largest list, not for their sum.
    std::vector<std::optional<SourceEngine>> slots(read.texts.size());
    side_by_side(read.texts.size(), [&](std::size_t i) {
        const auto& [in, text] = read.texts[i];
        velto_filters::FilterSet set(velto_filters::DebugTexts::Drop);
        set.add_list(text, effective_format(text, in.format));
        if (!generichide.empty())
            set.add_list(generichide, velto_filters::ListFormat::Standard);
        slots[i].emplace(SourceEngine { in.id, velto_filters::Engine(set), in.purpose });
    });
    std::vector<SourceEngine> engines;
    engines.reserve(slots.size());
    for (auto& slot : slots)
        engines.push_back(std::move(*slot));

    // The engines decide from memory whatever happens here; the file is what
    // web processes read, so a failed write is tried again and said.
    constexpr int ATTEMPTS = 3;
    auto data = std::make_shared<const std::string>(serialize_engine_file(engines));
    bool stored = false;
    for (int attempt = 1; attempt <= ATTEMPTS && !stored; ++attempt) {
        auto written = write_atomic(file, *data, sync);
        if (written) {
            remove_stale(dir, "engine-" + level.cache_key() + "-", file);
            stored = true;
            break;
        }
        zub_base::log::write(attempt < ATTEMPTS ? zub_base::log::Level::Warn : zub_base::log::Level::Error, "velto_adblock",
                             "the engine of " + std::string(level.name()) + " could not be written (attempt " + std::to_string(attempt)
                                 + " of " + std::to_string(ATTEMPTS) + "): " + written.error().message());
        if (attempt < ATTEMPTS)
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt));
    }

    std::sort(missing.begin(), missing.end());
    auto built = made(std::move(engines), std::move(missing));
    if (!stored)
        std::const_pointer_cast<Compiled>(built)->unwritten = std::move(data);
    else
        std::const_pointer_cast<Compiled>(built)->unflushed = sync == zub_base::Sync::Later;
    return built;
}

zub_base::Result<void, zub_base::IoError> flush_engine_file(const Compiled& compiled)
{
    return zub_base::flush_file(compiled.cache_file);
}

} // namespace velto_adblock
