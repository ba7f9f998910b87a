#include <velto_adblock/compile.hpp>
#include <velto_adblock/update.hpp>

#include <mutex>
#include <system_error>

#include <velto_filters/content_rules.hpp>
#include <velto_filters/filter_set.hpp>
#include <zub_base/log.hpp>
#include <zub_base/files.hpp>

#include "../catalog/json_forms.hpp"
#include "json_check.hpp"

namespace velto_adblock {

namespace fs = std::filesystem;
using detail::json;

zub_base::Result<std::string, std::string> ContentRuleList::read_json() const
{
    auto bytes = zub_base::read_file(path);
    if (!bytes)
        return zub_base::Err { bytes.error().message() };
    if (!bytes.value())
        return zub_base::Err { "could not open " + path + ": No such file or directory" };
    return std::move(*bytes.value());
}

std::string ContentRules::to_json() const
{
    json doc = json::object();
    doc["version"] = version;
    json arr = json::array();
    for (const ContentRuleList& l : lists) {
        json e = json::object();
        e["identifier"] = l.identifier;
        e["path"] = l.path;
        e["rules"] = l.rules;
        arr.push_back(std::move(e));
    }
    doc["lists"] = std::move(arr);
    return doc.dump(2);
}

std::optional<ContentRules> ContentRules::from_json(std::string_view text)
{
    try {
        json doc = json::parse(text);
        ContentRules out;
        out.version = doc.at("version").get<std::string>();
        for (const json& e : doc.at("lists"))
            out.lists.push_back(ContentRuleList { e.at("identifier").get<std::string>(), e.at("path").get<std::string>(),
                                                  e.at("rules").get<std::uint64_t>() });
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

std::uint64_t export_hash(std::uint64_t inputs, std::uint64_t limit)
{
    auto le = [](std::uint64_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    std::uint64_t h = fnv1a_more(FNV_OFFSET, le(inputs, 8));
    h = fnv1a_more(h, "webkit");
    h = fnv1a_more(h, le(EXPORT_FORMAT, 4));
    return fnv1a_more(h, le(limit, 8));
}

namespace {

// Exports of one level would share a temporary folder: one runs at a time.
std::mutex EXPORT;

constexpr std::string_view PROCEDURAL[] = { ":has-text(", ":-abp-", ":xpath(", ":upward(", ":matches-css",
                                            ":matches-attr(", ":matches-path(", ":min-text-length(",
                                            ":watch-attr(", ":remove(", ":style(", ":others(" };

void star_domains(std::vector<std::string>& domains)
{
    for (std::string& d : domains)
        if (!d.starts_with('*'))
            d.insert(0, "*");
}

zub_base::Err<Error> io(const std::error_code& ec) { return zub_base::Err { Error::cache_file(ec.message()) }; }

} // namespace

zub_base::Result<ContentRules, Error> content_rules(const fs::path& dir, const Level& level,
                                                    std::span<const Input> inputs, std::size_t limit)
{
    std::lock_guard lock(EXPORT);
    std::string key = level.cache_key();
    std::string version = hex(export_hash(inputs_hash(level, inputs), limit));
    fs::path folder = dir / ("webkit-" + key + "-" + version);
    fs::path temp = dir / ("webkit-" + key + "-" + version + ".tmp");

    if (auto text = zub_base::read_file(folder / "manifest.json"); text && text.value()) {
        if (auto manifest = ContentRules::from_json(**text); manifest && manifest->version == version) {
            // Every file must read back as the rules array it was written as;
            // one that does not is compiled again with the rest.
            bool complete = true;
            for (const ContentRuleList& l : manifest->lists) {
                auto text = l.read_json();
                std::string why = text ? std::string() : text.error();
                if (text && !detail::is_json(text.value()))
                    why = "it is not JSON";
                if (!why.empty()) {
                    zub_base::log::write(zub_base::log::Level::Warn, "velto_adblock",
                                         "the content rules file " + l.path + " cannot be read (" + why
                                             + "); the rules of the level are compiled again");
                    complete = false;
                    break;
                }
            }
            if (complete)
                return std::move(*manifest);
        }
    }

    ReadInputs read = read_inputs(inputs);
    if (!read.unreadable.empty())
        return zub_base::Err { Error::cache_file("stored list " + read.unreadable.front().text() + " is missing") };

    velto_filters::FilterSet set(velto_filters::DebugTexts::Keep);
    for (const auto& [in, text] : read.texts)
        set.add_list(text, detect_format(text, in.format == ListFormat::Hosts) ? velto_filters::ListFormat::Hosts
                                                                               : velto_filters::ListFormat::Standard);
    velto_filters::ContentRuleConversion conversion;
    try {
        conversion = velto_filters::to_content_rules(set);
    } catch (const std::exception&) {
        return zub_base::Err { Error::compiler("content blocking export failed") };
    }

    const velto_filters::ContentRule document_rule = velto_filters::first_party_document_rule();
    std::vector<std::string> blocking;
    std::vector<std::string> exceptions;
    for (velto_filters::ContentRule& rule : conversion.rules) {
        if (rule == document_rule && level.document_blocking())
            continue;
        if (rule.action.type == "css-display-none" && rule.trigger.if_domain.empty())
            continue;
        if (rule.action.selector) {
            bool procedural = false;
            for (std::string_view p : PROCEDURAL)
                if (rule.action.selector->find(p) != std::string::npos)
                    procedural = true;
            if (procedural)
                continue;
        }
        star_domains(rule.trigger.if_domain);
        star_domains(rule.trigger.unless_domain);
        std::string text;
        try {
            text = velto_filters::rule_to_json(rule);
        } catch (const std::exception& e) {
            return zub_base::Err { Error::compiler(e.what()) };
        }
        (rule.action.type == "ignore-previous-rules" ? exceptions : blocking).push_back(std::move(text));
    }
    if (!level.same_site_blocking()) {
        velto_filters::ContentRule exempt;
        exempt.action.type = "ignore-previous-rules";
        exempt.trigger.url_filter = ".*";
        exempt.trigger.load_type = { "first-party" };
        exempt.trigger.resource_type = { "image", "style-sheet", "script", "font", "raw", "svg-document", "media" };
        exceptions.push_back(velto_filters::rule_to_json(exempt));
    }
    if (exceptions.size() >= limit && !blocking.empty())
        return zub_base::Err { Error::compiler(std::to_string(exceptions.size())
                                               + " exception rules leave no room under the limit of "
                                               + std::to_string(limit)) };

    std::error_code ec;
    fs::remove_all(temp, ec);
    if (auto made = zub_base::create_private_directories(temp); made.is_error())
        return zub_base::Err { Error::cache_file(made.error().message()) };

    ContentRules manifest;
    manifest.version = version;
    std::size_t room = limit > exceptions.size() ? limit - exceptions.size() : 0;
    std::size_t run = std::max<std::size_t>(room, 1);
    std::string tail;
    for (const std::string& e : exceptions) {
        tail += ',';
        tail += e;
    }
    for (std::size_t next = 0, n = 0; next < blocking.size(); ++n) {
        std::size_t take = std::min(run, blocking.size() - next);
        std::string text = "[";
        for (std::size_t i = 0; i < take; ++i) {
            if (i)
                text += ',';
            text += blocking[next + i];
        }
        text += tail;
        text += ']';
        std::string name = "rules-" + std::to_string(n) + ".json";
        if (auto written = zub_base::write_file_atomically(temp / name, text, zub_base::FileMode::Private); !written)
            return zub_base::Err { Error::cache_file(written.error().message()) };
        manifest.lists.push_back(ContentRuleList { "zub-adblock-" + key + "-" + std::to_string(n), (folder / name).string(),
                                                   take + exceptions.size() });
        next += take;
    }

    std::string manifest_text;
    try {
        manifest_text = manifest.to_json();
    } catch (const std::exception& e) {
        return zub_base::Err { Error::compiler(e.what()) };
    }
    if (auto written
        = zub_base::write_file_atomically(temp / "manifest.json", manifest_text, zub_base::FileMode::Private);
        !written)
        return zub_base::Err { Error::cache_file(written.error().message()) };

    fs::remove_all(folder, ec);
    ec.clear();
    fs::rename(temp, folder, ec);
    if (ec)
        return io(ec);
    remove_stale(dir, "webkit-" + key + "-", folder);
    return manifest;
}

} // namespace velto_adblock
