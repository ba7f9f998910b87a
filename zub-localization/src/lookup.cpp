#include <zub_localization/lookup.hpp>

#include <optional>

#include <fmt/format.h>

#include <zub_base/utf8.hpp>
#include <zub_fluent/bundle.hpp>

#include "tls.hpp"

namespace zub_localization {

namespace {

using zub_fluent::FluentArgs;
using zub_fluent::FluentValue;

// Holds the state for the length of a lookup.
struct LookupGuard {
    LookupGuard() { ++tls().lookups; }
    ~LookupGuard() { --tls().lookups; }
    LookupGuard(const LookupGuard&) = delete;
    LookupGuard& operator=(const LookupGuard&) = delete;
};

std::string_view chinese_alias(std::string_view base)
{
    if (base == "zh-SG" || base == "zh-Hans" || base == "zh-Hans-CN")
        return "zh-CN";
    if (base == "zh-Hant" || base == "zh-Hant-TW")
        return "zh-TW";
    return {};
}

const zub_fluent::FluentBundle* find_bundle(const BundleMap& map, std::string_view tag)
{
    std::string_view base = base_locale(tag);
    for (std::string_view candidate : { tag, base, tag.substr(0, tag.find('-')), chinese_alias(base) }) {
        if (candidate.empty())
            continue;
        if (auto it = map.find(candidate); it != map.end())
            return &it->second.get();
    }
    return nullptr;
}

std::optional<std::string> message_from(const BundleMap& map, std::string_view tag, std::string_view key, const FluentArgs& args)
{
    if (map.empty())
        return std::nullopt;
    const zub_fluent::FluentBundle* bundle = find_bundle(map, tag);
    if (!bundle)
        return std::nullopt;
    std::size_t dot = key.find('.');
    auto message = bundle->get_message(key.substr(0, dot));
    if (!message)
        return std::nullopt;
    const zub_fluent::ast::Pattern* pattern = dot == std::string_view::npos ? message->value : message->attribute(key.substr(dot + 1));
    if (!pattern)
        return std::nullopt;
    // Formatting errors leave the runtime's fallback in the text and are dropped.
    std::vector<zub_fluent::FluentError> errors;
    return bundle->format_pattern(*pattern, &args, errors);
}

FluentArgs fluent_args(const FArgs& args)
{
    FluentArgs out;
    for (const auto& [name, value] : args)
        out.set(name, value.resolve());
    return out;
}

std::string missing(std::string_view key) { return fmt::format("\u27E8{}\u27E9", key); }

// Strips the pseudolocale marker; answers whether it was there.
bool unpseudo(std::string_view& tag)
{
    if (!is_pseudo(tag))
        return false;
    tag.remove_suffix(3);
    return true;
}

std::string resolve_scoped(const ScopedBundles& scoped, std::string_view tag, std::string_view key, const FArgs& args)
{
    FluentArgs fluent = fluent_args(args);
    bool pseudo = unpseudo(tag);
    auto text = message_from(scoped.bundles, tag, key, fluent);
    if (!text)
        text = message_from(scoped.bundles, scoped.scope->development_language, key, fluent);
    if (!text)
        return fmt::format("\u27E8{}::{}\u27E9", scoped.scope->name, key);
    return pseudo ? pseudolocalize(*text) : *text;
}

} // namespace

FluentValue FArg::resolve() const
{
    struct Visitor {
        FluentValue operator()(const Text& v) const { return FluentValue(v.value); }
        FluentValue operator()(const Number& v) const { return FluentValue(v.value); }
        FluentValue operator()(const TextSignal& v) const { return FluentValue(v.signal.get()); }
        FluentValue operator()(const IntegerSignal& v) const { return FluentValue(static_cast<double>(v.signal.get())); }
        FluentValue operator()(const NumberSignal& v) const { return FluentValue(v.signal.get()); }
    };
    return std::visit(Visitor {}, kind);
}

std::string format_in(std::string_view locale, std::string_view key, const FArgs& args)
{
    State& state = ensure_state();
    LookupGuard guard;
    if (std::size_t sep = key.rfind("::"); sep != std::string_view::npos) {
        std::string_view scope_name = key.substr(0, sep);
        const ScopedBundles* found = nullptr;
        int matches = 0;
        for (const auto& [identity, scoped] : state.scopes) {
            if (identity->name == scope_name) {
                found = &scoped;
                ++matches;
            }
        }
        if (matches != 1)
            return missing(key);
        return resolve_scoped(*found, locale, key.substr(sep + 2), args);
    }

    FluentArgs fluent = fluent_args(args);
    std::string_view tag = locale;
    bool pseudo = unpseudo(tag);
    auto text = message_from(state.app_bundles, tag, key, fluent);
    if (!text)
        text = message_from(state.app_bundles, state.development_language, key, fluent);
    if (!text)
        text = message_from(state.core_bundles, tag, key, fluent);
    if (!text)
        text = message_from(state.core_bundles, "en", key, fluent);
    if (!text)
        return missing(key);
    return pseudo ? pseudolocalize(*text) : *text;
}

std::string format_catalog(const CatalogScope& scope, std::string_view locale, std::string_view key, const FArgs& args)
{
    register_catalog(scope);
    State& state = ensure_state();
    LookupGuard guard;
    return resolve_scoped(state.scopes.at(&scope), locale, key, args);
}

std::string t(std::string_view key)
{
    return format_in(locale().get(), key, {});
}

std::string pseudolocalize(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2 + 13);
    for (char c : text) {
        switch (c) {
        case 'A': out += "\u00C1"; break;
        case 'E': out += "\u00C9"; break;
        case 'I': out += "\u00CD"; break;
        case 'O': out += "\u00D3"; break;
        case 'U': out += "\u00DA"; break;
        case 'Y': out += "\u00DD"; break;
        case 'a': out += "\u00E1"; break;
        case 'e': out += "\u00E9"; break;
        case 'i': out += "\u00ED"; break;
        case 'o': out += "\u00F3"; break;
        case 'u': out += "\u00FA"; break;
        case 'y': out += "\u00FD"; break;
        default: out.push_back(c);
        }
    }
    out += " \u30FB\u30ED\u30F3\u30B0";
    return out;
}

std::string strip_isolates(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "\u2068") == 0 || text.compare(i, 3, "\u2069") == 0) {
            i += 3;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

} // namespace zub_localization
