#pragma once

// A user-visible text that follows the interface language: a message key
// with named arguments and an optional catalog scope. Formatting reads the
// locale with a tracked read, so a reaction that formats it runs again when
// the locale (or a signal argument) changes.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <zub_base/unique_function.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>

namespace zub_localization_ui {

using zub_localization::CatalogEntry;
using zub_localization::CatalogScope;
using zub_localization::FArg;
using zub_localization::FArgs;

class LocalizedText {
public:
    LocalizedText() = default;
    explicit LocalizedText(std::string key, const CatalogScope* scope = nullptr) : m_key(std::move(key)), m_scope(scope) {}

    const std::string& key() const { return m_key; }
    const FArgs& args() const { return m_args; }
    const CatalogScope* scope() const { return m_scope; }

    // Appends a named argument: texts, integers, floats or their signals.
    template <class V>
    LocalizedText arg(std::string_view name, V&& value) &&
    {
        m_args.emplace_back(std::string(name), zub_localization::into_farg(std::forward<V>(value)));
        return std::move(*this);
    }
    template <class V>
    LocalizedText arg(std::string_view name, V&& value) const&
    {
        LocalizedText copy = *this;
        return std::move(copy).arg(name, std::forward<V>(value));
    }

    // The text in the current locale; a missing key gives "⟨key⟩".
    std::string format() const;
    explicit operator std::string() const { return format(); }

private:
    std::string m_key;
    FArgs m_args;
    const CatalogScope* m_scope = nullptr;
};

// A text of the installed catalogs (and the core catalog).
LocalizedText tr(std::string_view key);
// A text of that scope's catalog only; registers the scope.
LocalizedText tr_in(const CatalogScope& scope, std::string_view key);

// Told the chosen locale once when install runs, to set the layout direction
// (the application services' direction_of_locale and set_layout_direction).
using LayoutDirectionHook = zub_base::UniqueFunction<void(const std::string& locale)>;
void set_layout_direction_hook(LayoutDirectionHook hook);

// Installs the application's catalogs, then passes the chosen locale, read
// once without tracking, to the layout-direction hook.
void install(std::string_view development_language, std::span<const CatalogEntry> catalogs);

} // namespace zub_localization_ui
