#include <zub_piece_settings/general.hpp>

#include <zub_base/env.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/state.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_piece_settings/rows.hpp>
#include <zub_reactive/scope.hpp>

#include "ids.hpp"
#include "state.hpp"

namespace zub_piece_settings {

using zub_localization_ui::tr;

const zub_part_preferences::typed::Pref<Appearance> APPEARANCE { "zub.appearance", [] { return Appearance::System; }, "ZUB_THEME" };
const zub_part_preferences::typed::Pref<std::string> LANGUAGE { "zub.locale", [] { return std::string(); }, "ZUB_LOCALE" };

namespace {

bool env_set(const char* name) { return !zub_base::env::get(name).value_or("").empty(); }

zub_spec::Appearance toolkit_appearance(Appearance appearance)
{
    switch (appearance) {
    case Appearance::Light: return zub_spec::Appearance::Light;
    case Appearance::Dark: return zub_spec::Appearance::Dark;
    case Appearance::System: break;
    }
    return zub_spec::Appearance::System;
}

} // namespace

void apply_appearance(Appearance appearance)
{
    if (zub_core::tree::capability(zub_spec::Cap::Appearance) == zub_spec::Support::Unsupported)
        return;
    zub_core::set_appearance(toolkit_appearance(appearance));
}

void apply_language(std::string_view code)
{
    if (!code.empty()) {
        zub_localization::set_locale(code);
        return;
    }
    detail::State* s = detail::state();
    std::string back = s && s->system_locale ? *s->system_locale : zub_localization::locale().get_untracked();
    zub_localization::set_locale(back);
}

void wire_general()
{
    // Wired once.
    detail::State* s = detail::state();
    if (!s || s->general_wired)
        return;
    s->general_wired = true;
    // The system's locale, for the language row's default.
    if (!s->system_locale)
        s->system_locale = zub_localization::locale().get_untracked();
    // The appearance stored, unless the environment sets one.
    if (!env_set("ZUB_THEME"))
        apply_appearance(APPEARANCE.signal().get_untracked());
    // The language stored, unless the environment sets one.
    if (!env_set("ZUB_LOCALE")) {
        std::string stored = LANGUAGE.signal().get_untracked();
        if (!stored.empty())
            apply_language(stored);
    }
    // For the life of the process.
    zub_reactive::Scope::root().enter([] {
        APPEARANCE.watch([](const Appearance& appearance) { apply_appearance(appearance); });
        LANGUAGE.watch([](const std::string& code) { apply_language(code); });
    });
}

Row appearance_row()
{
    wire_general();
    Row row = rows::choice(APPEARANCE, tr("zub_settings_theme"),
                           std::vector<std::pair<Appearance, zub_localization_ui::LocalizedText>> {
                               { Appearance::Light, tr("zub_theme_light") },
                               { Appearance::Dark, tr("zub_theme_dark") },
                               { Appearance::System, tr("zub_theme_system") },
                           });
    if (auto* choice = row.kind.get_if<RowKind::Choice>())
        choice->segmented = true;
    return std::move(row).with_id(ZUB_ELEMENT_ID("theme_picker")).requires_cap(zub_spec::Cap::Appearance);
}

Row language_row(const std::vector<Language>& languages)
{
    wire_general();
    std::vector<std::pair<std::string, TextSource>> options;
    options.emplace_back(std::string(), into_text(tr("zub_theme_system")));
    for (const auto& [code, name] : languages)
        options.emplace_back(std::string(code), into_text(std::string(name)));
    return rows::choice(LANGUAGE, tr("zub_settings_language"), rows::choice_text(std::move(options)))
        .with_id(ZUB_ELEMENT_ID("language_picker"));
}

Group general_group(const std::vector<Language>& languages)
{
    wire_general();
    return Group("general", tr("zub_settings_general"))
        .icon(zub_spec::Symbol::Settings)
        .row(appearance_row())
        .row(language_row(languages));
}

} // namespace zub_piece_settings
