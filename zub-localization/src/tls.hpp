#pragma once

// The package's per-thread root: the state and the formatter caches.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/numberformatter.h>

#include <zub_fluent/bundle.hpp>
#include <zub_localization/datetime.hpp>
#include <zub_localization/state.hpp>

#include "number_format.hpp"

namespace zub_localization {

// One locale's catalog, parsed on its first lookup: a process shows one or two
// of the dozen locales it carries, and a parsed catalog costs heap.
class LazyBundle {
public:
    LazyBundle(std::string locale, std::string_view source) : m_locale(std::move(locale)), m_source(source) { }
    const zub_fluent::FluentBundle& get() const;
    bool parsed() const { return m_bundle != nullptr; }

private:
    std::string m_locale;
    // Catalog sources are static text, as compiled-in catalogs are.
    std::string_view m_source;
    mutable std::unique_ptr<zub_fluent::FluentBundle> m_bundle;
};

using BundleMap = std::map<std::string, LazyBundle, std::less<>>;

struct ScopedBundles {
    const CatalogScope* scope;
    BundleMap bundles;
};

struct State {
    std::string development_language = "en";
    std::map<const CatalogScope*, ScopedBundles> scopes;
    BundleMap app_bundles;
    BundleMap core_bundles;
    zub_reactive::Signal<std::string> locale;
};

struct TlsRoot {
    std::optional<State> state;
    std::vector<std::string> launch_locales;
    std::map<std::pair<std::string, bool>, std::unique_ptr<DecimalFormatter>, std::less<>> decimal_formatters;
    std::map<std::pair<std::string, datetime::DateFields>, std::unique_ptr<icu::DateFormat>, std::less<>> date_formatters;
    std::map<std::string, std::unique_ptr<icu::Collator>, std::less<>> collators;
    // Set while a lookup reads the state, so that install cannot pull it away.
    int lookups = 0;
};

TlsRoot& tls();
State& ensure_state();

BundleMap build_bundles(std::span<const CatalogEntry> catalog);

// The seven pairs of the framework's core catalog.
std::span<const CatalogEntry> core_catalog();

namespace intl {
// Installs the number formatter and the NUMBER and DATETIME functions.
void register_functions(zub_fluent::FluentBundle& bundle);
} // namespace intl

// An ICU locale for the tag, or none when the tag does not parse.
std::optional<icu::Locale> icu_locale(std::string_view tag);

} // namespace zub_localization
