// What the settings window shows of the browser: About, the General group
// and the search, browsing and privacy groups, handed to the framework's
// settings surface once per process.

#include <zubapp/settings.hpp>

#include <string>
#include <utility>
#include <vector>

#include <velto_adblock/prefs.hpp>
#include <velto_model/address.hpp>
#include <velto_model/search.hpp>
#include <zub_piece_settings/general.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_settings/installed.hpp>
#include <zub_piece_settings/model.hpp>
#include <zub_piece_settings/render.hpp>
#include <zub_piece_settings/rows.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/res.hpp>

#include "adblock/page.hpp"
#include "settings/checks.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::settings {

namespace {

using namespace zub_piece_settings;
namespace str = res::str;

// The catalog languages, each named in its own language.
const std::vector<Language>& languages()
{
    static const std::vector<Language> LANGUAGES {
        { "ar", "العربية" }, { "de", "Deutsch" }, { "en", "English" }, { "es", "Español" }, { "fr", "Français" },
        { "hi", "हिन्दी" }, { "id", "Bahasa Indonesia" }, { "it", "Italiano" }, { "ja", "日本語" }, { "ko", "한국어" },
        { "pt-BR", "Português (Brasil)" }, { "ru", "Русский" }, { "zh-CN", "简体中文" },
    };
    return LANGUAGES;
}

GroupIcon vector_icon(std::string name) { return GroupIcon(zub_spec::resource::VectorName { std::move(name) }); }

Predicate chosen(const Pref<std::string>& pref)
{
    return Predicate([&pref] { return pref.signal().get() == "custom"; });
}

// The row, shown while the condition holds and following it while its page
// is open: the framework asks a row's own condition only when it builds the page.
Row shown_while(Row row, Predicate condition)
{
    TextSource title = row.title;
    PieceBuilder build([row = std::move(row), condition] {
        return AnyPiece::make(zub_pieces::structure::when([condition] { return condition(); },
                                                          [row] { return row_piece(installed(), row); }));
    });
    return Row(Resolved { std::move(title) }, RowKind::Custom { std::move(build) });
}

Group search_group()
{
    std::vector<std::pair<std::string, TextSource>> engines;
    for (const auto& row : velto_model::search::engines())
        engines.emplace_back(std::string(row.id), TextSource::fixed(std::string(row.name)));
    engines.emplace_back("custom", zub_pieces::sources::into_text(str::search_custom()));
    return Group("search", str::settings_search())
        .icon(vector_icon("search"))
        .row(rows::choice(SEARCH_ENGINE, str::search_engine(), std::move(engines)))
        .row(shown_while(rows::text(CUSTOM_SEARCH, str::search_custom_template())
                             .placeholder(str::search_custom_placeholder())
                             .with_caption(str::search_custom_caption()),
                         chosen(SEARCH_ENGINE)))
        .row(rows::toggle(SUGGESTIONS, str::search_suggestions()).with_caption(str::search_suggestions_caption()))
        .row(rows::toggle(LIBRARY_SUGGESTIONS, str::library_suggestions()).with_caption(str::library_suggestions_caption()));
}

Group browsing_group()
{
    // Localized labels are read anew in each language, as the rows' titles are.
    using zub_pieces::sources::into_text;
    std::vector<std::pair<std::int64_t, TextSource>> close_after {
        { 0, into_text(str::close_tabs_manually()) },
        { 1, into_text(str::close_tabs_day()) },
        { 7, into_text(str::close_tabs_week()) },
        { 30, into_text(str::close_tabs_month()) },
    };
    std::vector<std::pair<std::int64_t, std::string>> zooms;
    for (std::int64_t zoom : { 50, 75, 85, 100, 115, 125, 150, 175, 200, 250, 300 })
        zooms.emplace_back(zoom, std::to_string(zoom) + "%");
    std::vector<std::pair<std::string, TextSource>> agents { { "default", into_text(str::user_agent_default()) } };
    for (const auto& preset : velto_model::address::user_agent_presets())
        agents.emplace_back(std::string(preset.id), TextSource::fixed(std::string(preset.label)));
    agents.emplace_back("engine", into_text(str::user_agent_engine()));
    agents.emplace_back("custom", into_text(str::search_custom()));

    return Group("browsing", str::settings_browsing())
        .icon(vector_icon("tab_group"))
        .row(rows::text(HOME_PAGE, str::home_page())
                 .placeholder(str::home_page_placeholder())
                 .with_caption([] { return detail::home_page_refused(HOME_PAGE.signal().get()) ? str::home_page_not_address().format() : std::string(); }))
        .row(rows::toggle(SHOW_FREQUENT, str::show_frequent()))
        .section(Section()
                     .title(str::settings_tabs())
                     .row(rows::toggle(RESTORE_TABS, str::restore_tabs()))
                     .row(rows::toggle(ADDRESS_AT_TOP, str::address_at_top()).with_caption(str::address_at_top_caption()))
                     .row(rows::toggle(OPEN_IN_BACKGROUND, str::open_links_background()))
                     .row(rows::choice(CLOSE_TABS_DAYS, str::close_tabs(), std::move(close_after))))
        .section(Section()
                     .title(str::settings_address_bar())
                     .row(rows::toggle(FULL_ADDRESS, str::full_address()))
                     .row(rows::toggle(UPGRADE_HTTPS, str::upgrade_https()).with_caption(str::upgrade_https_caption()))
                     .row(rows::choice(PAGE_ZOOM, str::page_zoom(), std::move(zooms))))
        .section(Section()
                     .title(str::settings_websites())
                     .row(rows::choice(USER_AGENT, str::user_agent(), std::move(agents)).with_caption(str::user_agent_caption()))
                     .row(shown_while(rows::text(USER_AGENT_CUSTOM, str::user_agent_custom())
                                          .placeholder("Mozilla/5.0 …")
                                          .with_caption([] {
                                              return detail::custom_agent_refused(USER_AGENT_CUSTOM.signal().get())
                                                  ? str::user_agent_custom_refused().format()
                                                  : std::string();
                                          }),
                                      chosen(USER_AGENT))));
}

zub_localization_ui::LocalizedText level_name(velto_adblock::Level::Kind kind)
{
    using Kind = velto_adblock::Level::Kind;
    switch (kind) {
    case Kind::Off: return str::blocking_off();
    case Kind::Light: return str::blocking_light();
    case Kind::Strong: return str::blocking_strong();
    case Kind::Aggressive: return str::blocking_aggressive();
    case Kind::Custom: break;
    }
    return str::blocking_custom();
}

Group privacy_group()
{
    using zub_pieces::sources::into_text;
    // The presets, then the user's own.
    std::vector<std::pair<std::string, TextSource>> levels;
    for (const velto_adblock::Level& level : velto_adblock::preset_levels())
        levels.emplace_back(std::string(level.name()), into_text(level_name(level.kind())));
    levels.emplace_back("custom", into_text(level_name(velto_adblock::Level::Kind::Custom)));
    Section blocking = Section()
                           .title(str::blocking())
                           .row(rows::choice(velto_adblock::prefs::LEVEL, str::blocking_level(), std::move(levels))
                                    .with_caption(str::blocking_caption()))
                           .row(rows::navigate(str::blocking_filter_lists(), [] { return zub_pieces::containers::scroll(adblock::filter_lists_page()); })
                                    .with_id(ZUB_ELEMENT_ID("filter_lists")))
                           .row(Row(Resolved { adblock::status_text() }, RowKind::Note {}).with_id(ZUB_ELEMENT_ID("blocking_status")))
                           .row(shown_while(rows::action(str::blocking_reload_page(), [] { adblock::reload_current_page(); })
                                                .with_caption(str::blocking_reload_offer())
                                                .with_id(ZUB_ELEMENT_ID("blocking_reload")),
                                            Predicate([] { return adblock::reload_offered(); })))
                           .row(rows::action(str::blocking_update(), [] { adblock::update_now(); }).with_id(ZUB_ELEMENT_ID("blocking_update")));
    Section clearing = Section()
                           .row(rows::action(str::clear_history(), [] { clear_history(velto_model::history::ClearRange::All); })
                                    .confirm(str::clear_history_confirm())
                                    .confirm_label(str::clear_history())
                                    .with_id(ZUB_ELEMENT_ID("clear_history_all")))
                           .row(rows::action(str::clear_website_data(), [] { clear_website_data(); })
                                    .with_caption(str::clear_website_data_caption())
                                    .confirm(str::clear_website_data_confirm())
                                    .confirm_label(str::clear_website_data())
                                    .with_id(ZUB_ELEMENT_ID("clear_website_data")))
                           .row(rows::action(str::clear_bookmarks(), [] { clear_bookmarks(); })
                                    .confirm(str::clear_bookmarks_confirm())
                                    .confirm_label(str::clear_bookmarks())
                                    .with_id(ZUB_ELEMENT_ID("clear_bookmarks")));
    return Group("privacy", str::settings_privacy()).icon(vector_icon("lock")).section(std::move(blocking)).section(std::move(clearing));
}

} // namespace

void install()
{
    About about = About::from_manifest()
                      .with_tagline(str::about_tagline())
                      .with_copyright("© 2026 The Velto developers")
                      .link(zub_localization_ui::tr("zub_about_website"), "https://velto.example.org")
                      .link(zub_localization_ui::tr("zub_about_source"), "https://velto.example.org/source")
                      .with_privacy("https://velto.example.org/privacy");
    // Wide enough that a captioned row keeps its control beside the caption
    // next to the group list.
    static_cast<void>(Preferences()
        .window_size(820, 640)
        .about(std::move(about))
        .group(general_group(languages()))
        .group(search_group())
        .group(browsing_group())
        .group(privacy_group())
        .install());
}

} // namespace zubapp::settings
