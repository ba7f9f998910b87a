#include <zub_localization/state.hpp>

#include <algorithm>
#include <cstdint>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>

#include "tls.hpp"

namespace zub_localization {

namespace {

// Trivially destructible, so they stay readable while the thread's other
// thread-local objects are destroyed; the guard frees the root at thread exit.
enum class RootState : std::uint8_t { Absent, Live, Destroyed };
thread_local RootState root_state = RootState::Absent;
thread_local TlsRoot* root = nullptr;

struct RootGuard {
    ~RootGuard()
    {
        delete root;
        root = nullptr;
        root_state = RootState::Destroyed;
    }
};

} // namespace

TlsRoot& tls()
{
    if (root_state == RootState::Destroyed)
        zub_base::panic("zub-localization: the localization state of this thread is already destroyed (thread exit); do not format texts from thread-exit clean-ups");
    if (root_state == RootState::Absent) {
        thread_local RootGuard guard;
        root = new TlsRoot();
        root_state = RootState::Live;
    }
    return *root;
}

std::optional<icu::Locale> icu_locale(std::string_view tag)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
    if (U_FAILURE(status) || locale.isBogus())
        return std::nullopt;
    return locale;
}

const zub_fluent::FluentBundle& LazyBundle::get() const
{
    if (m_bundle)
        return *m_bundle;
    auto id = zub_fluent::LanguageIdentifier::parse(m_locale);
    auto language = id ? id.value() : zub_fluent::LanguageIdentifier::parse("en").value();
    auto bundle = std::make_unique<zub_fluent::FluentBundle>(std::vector { language });
    intl::register_functions(*bundle);
    auto resource = zub_fluent::FluentResource::from_source(m_source);
    if (!resource->errors.empty())
        ZUB_WARN("zub_localization", "zub-localization: {}: {} syntax error(s)", m_locale, resource->errors.size());
    (void)bundle->add_resource(resource);
    m_bundle = std::move(bundle);
    return *m_bundle;
}

BundleMap build_bundles(std::span<const CatalogEntry> catalog)
{
    BundleMap map;
    for (const auto& entry : catalog)
        map.insert_or_assign(std::string(entry.locale), LazyBundle(std::string(entry.locale), entry.source));
    return map;
}

State& ensure_state()
{
    auto& root = tls();
    if (!root.state) {
        std::string initial = "en";
        if (auto value = zub_base::env::get_unicode("ZUB_LOCALE"))
            initial = normalize(*value);
        State state { "en", {}, {}, build_bundles(core_catalog()), zub_reactive::Signal<std::string>::global(initial) };
        root.state.emplace(std::move(state));
    }
    return *root.state;
}

namespace {

void check_no_lookup(const char* what)
{
    if (tls().lookups > 0)
        zub_base::panic(std::string("zub-localization: ") + what + " was called while a lookup is in progress on this thread; call it after the lookup returns");
}

std::string_view language_subtag(std::string_view tag)
{
    return tag.substr(0, tag.find('-'));
}

} // namespace

void install(std::string_view development_language, std::span<const CatalogEntry> catalogs)
{
    State& state = ensure_state();
    check_no_lookup("install");
    state.app_bundles = build_bundles(catalogs);
    state.development_language = std::string(development_language);

    std::vector<std::string> candidates;
    if (auto value = zub_base::env::get_unicode("ZUB_LOCALE"))
        candidates.push_back(*value);
    else
        candidates = tls().launch_locales;

    const BundleMap& map = state.app_bundles.empty() ? state.core_bundles : state.app_bundles;
    std::string chosen = state.development_language;
    for (const auto& candidate : candidates) {
        std::string tag = normalize(candidate);
        bool qualifies = map.contains(tag) || map.contains(base_locale(tag)) || map.contains(language_subtag(tag)) || is_pseudo(tag);
        if (qualifies) {
            chosen = tag;
            break;
        }
    }
    state.locale.set(chosen);
}

void register_catalog(const CatalogScope& scope)
{
    State& state = ensure_state();
    if (state.scopes.contains(&scope))
        return;
    check_no_lookup("register_catalog");
    state.scopes.emplace(&scope, ScopedBundles { &scope, build_bundles(scope.locales) });
}

void set_locale(std::string_view tag)
{
    ensure_state().locale.set(normalize(tag));
}

zub_reactive::Signal<std::string> locale()
{
    return ensure_state().locale;
}

void add_launch_locales(std::span<const std::string> tags)
{
    ensure_state();
    auto& list = tls().launch_locales;
    for (const auto& tag : tags) {
        if (std::find(list.begin(), list.end(), tag) == list.end())
            list.push_back(tag);
    }
}

void set_launch_locales(std::span<const std::string> tags)
{
    ensure_state();
    tls().launch_locales.assign(tags.begin(), tags.end());
}

void set_launch_locale(std::string_view tag)
{
    ensure_state();
    tls().launch_locales = { std::string(tag) };
}

std::vector<std::string> launch_locales()
{
    ensure_state();
    std::vector<std::string> out;
    for (const auto& tag : tls().launch_locales)
        out.push_back(normalize(tag));
    return out;
}

std::string normalize(std::string_view tag)
{
    std::string out(tag);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

std::string_view base_locale(std::string_view tag)
{
    return tag.substr(0, tag.find("-u-"));
}

bool is_pseudo(std::string_view tag)
{
    return tag.size() > 2 && tag.ends_with("-XA");
}

} // namespace zub_localization
