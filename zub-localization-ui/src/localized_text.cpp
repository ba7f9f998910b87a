#include <zub_localization_ui/localized_text.hpp>

#include <optional>

namespace zub_localization_ui {

namespace {

std::optional<LayoutDirectionHook>& direction_hook()
{
    thread_local std::optional<LayoutDirectionHook> hook;
    return hook;
}

} // namespace

std::string LocalizedText::format() const
{
    std::string locale = zub_localization::locale().get();
    if (m_scope)
        return zub_localization::format_catalog(*m_scope, locale, m_key, m_args);
    return zub_localization::format_in(locale, m_key, m_args);
}

LocalizedText tr(std::string_view key)
{
    return LocalizedText(std::string(key));
}

LocalizedText tr_in(const CatalogScope& scope, std::string_view key)
{
    zub_localization::register_catalog(scope);
    return LocalizedText(std::string(key), &scope);
}

void set_layout_direction_hook(LayoutDirectionHook hook)
{
    direction_hook() = std::move(hook);
}

void install(std::string_view development_language, std::span<const CatalogEntry> catalogs)
{
    zub_localization::install(development_language, catalogs);
    std::string chosen = zub_localization::locale().get_untracked();
    if (auto& hook = direction_hook(); hook && *hook)
        (*hook)(chosen);
}

} // namespace zub_localization_ui
