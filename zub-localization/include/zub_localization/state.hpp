#pragma once

// The per-thread localization state: the bundles of the core catalog, of the
// application and of registered package scopes, the launch locales, and the
// signal holding the interface locale.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_reactive/signal.hpp>

namespace zub_localization {

// One (locale tag, Fluent source) pair of a catalog. A source is parsed when
// its locale is first looked up, so it must outlive the thread's state: static
// text, as compiled-in catalogs are.
struct CatalogEntry {
    std::string_view locale;
    std::string_view source;
};

// A package's own catalog. Lives for the whole process (a static); registered
// scopes are told apart by the record's address, not by name.
struct CatalogScope {
    std::string_view name;
    std::string_view development_language;
    std::span<const CatalogEntry> locales;
};

// Takes the application's catalogs and chooses the locale from ZUB_LOCALE or
// the launch locales. A second call replaces the bundles and chooses again.
void install(std::string_view development_language, std::span<const CatalogEntry> catalogs);

// Takes a scope's catalogs the first time the record is seen.
void register_catalog(const CatalogScope& scope);

// Sets the locale signal to the normalized tag; the tag is not checked.
void set_locale(std::string_view tag);

// The locale signal itself; a tracked read follows locale changes.
zub_reactive::Signal<std::string> locale();

void add_launch_locales(std::span<const std::string> tags);
void set_launch_locales(std::span<const std::string> tags);
void set_launch_locale(std::string_view tag);
std::vector<std::string> launch_locales();

// "_" becomes "-".
std::string normalize(std::string_view tag);
// The tag before "-u-": en-US-u-ca-gregory gives en-US.
std::string_view base_locale(std::string_view tag);
// Longer than 2 bytes and ending with "-XA".
bool is_pseudo(std::string_view tag);

} // namespace zub_localization
