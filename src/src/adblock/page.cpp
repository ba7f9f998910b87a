#include "adblock/page.hpp"
#include "adblock/rules.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <velto_adblock/prefs.hpp>
#include <velto_adblock/records.hpp>
#include <zub_localization/datetime.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/forms/forms.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/leaves/toggle.hpp>
#include <zub_pieces/menus/menu_button.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::adblock {

namespace {

namespace leaves = zub_pieces::leaves;
namespace deco = zub_pieces::decorators;
namespace prefs = velto_adblock::prefs;
namespace str = res::str;
using zub_core::build::AnyPiece;
using zub_pieces::containers::Column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::Row;
using Style = zub_spec::TextFontKind::Style;
using Pieces = std::vector<AnyPiece>;

AnyPiece text(zub_pieces::sources::TextSource source, Style style, bool secondary = false)
{
    return AnyPiece::make(leaves::Label(std::move(source)).font(zub_spec::TextFontKind { style }).secondary(secondary).wraps(true));
}

template <class T>
zub_pieces::sources::TextSource localized(T made)
{
    return zub_pieces::sources::into_text(std::move(made));
}

template <class... P>
Pieces pieces(P... parts)
{
    Pieces out;
    (out.push_back(std::move(parts)), ...);
    return out;
}

AnyPiece line(Pieces parts, double spacing = 12.0)
{
    return AnyPiece::make(Row<Pieces>(std::move(parts)).spacing(spacing).align(CrossAlignment::Center));
}

AnyPiece stack(Pieces parts, double spacing)
{
    return AnyPiece::make(Column<Pieces>(std::move(parts)).spacing(spacing).align(CrossAlignment::Start));
}

AnyPiece grown(AnyPiece piece) { return deco::Decorated(std::move(piece)).grow(deco::GrowAxis::Horizontal).any(); }

AnyPiece named(AnyPiece piece, zub_core::element_id::ElementId id) { return deco::Decorated(std::move(piece)).id(std::move(id)).any(); }

std::string_view purpose_key(velto_adblock::Purpose purpose)
{
    using velto_adblock::Purpose;
    switch (purpose) {
    case Purpose::Privacy: return "blocking_purpose_privacy";
    case Purpose::Ads: return "blocking_purpose_ads";
    case Purpose::Cookies: return "blocking_purpose_cookies";
    case Purpose::Annoyances: return "blocking_purpose_annoyances";
    case Purpose::Social: return "blocking_purpose_social";
    case Purpose::Regional: return "blocking_purpose_regional";
    case Purpose::Security: return "blocking_purpose_security";
    }
    return "blocking_purpose_ads";
}

std::string age_text(std::uint64_t fetched_at)
{
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return str::blocking_list_updated_now().format();
    auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    std::uint64_t age = now > fetched_at ? now - fetched_at : 0;
    if (age < 60)
        return str::blocking_list_updated_now().format();
    if (age < 3600)
        return str::blocking_list_updated_minutes(static_cast<std::int64_t>(age / 60)).format();
    if (age < 86400)
        return str::blocking_list_updated_hours(static_cast<std::int64_t>(age / 3600)).format();
    return str::blocking_list_updated_days(static_cast<std::int64_t>(age / 86400)).format();
}

std::string state_text(const velto_adblock::Source& source)
{
    auto blocker = engine();
    if (!blocker)
        return str::blocking_list_not_downloaded().format();
    auto lists = blocker->lists();
    auto found = std::find_if(lists.begin(), lists.end(), [&](const auto& info) { return info.source.id == source.id; });
    if (found == lists.end() || !found->state)
        return str::blocking_list_not_downloaded().format();
    const auto& state = *found->state;
    bool failed = state.last_result && state.last_result->kind == velto_adblock::UpdateOutcome::Kind::Failed;
    if (failed)
        return found->downloaded ? str::blocking_list_stale().format() : str::blocking_list_failed().format();
    if (!found->downloaded || !state.fetched_at)
        return str::blocking_list_not_downloaded().format();
    return age_text(*state.fetched_at);
}

std::string add_text(const AddState& state)
{
    if (std::holds_alternative<AddState::Checking>(state.value))
        return str::blocking_add_checking().format();
    if (const auto* failed = std::get_if<AddState::Failed>(&state.value))
        return str::blocking_add_failed(failed->error).format();
    if (const auto* added = std::get_if<AddState::Added>(&state.value)) {
        std::string done = str::blocking_add_done(added->rules, added->title).format();
        if (added->unsupported > 0)
            done += " " + str::blocking_add_unsupported(added->unsupported).format();
        return done;
    }
    return str::blocking_add_list_caption().format();
}

std::string trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<zub_pieces::menus::MenuEntry> presets_menu()
{
    std::vector<zub_pieces::menus::MenuEntry> entries;
    for (const velto_adblock::Level& preset : velto_adblock::preset_levels()) {
        std::string level(preset.name());
        entries.push_back(zub_pieces::menus::menu_entry(prefs::level_label(level))
                              .checked([level] { return prefs::LEVEL.signal().get() == level; })
                              .action([level] { prefs::LEVEL.signal().set_if_changed(level); })
                              .id(std::string(ZUB_ELEMENT_ID_KEYED("restore_preset", level).text())));
    }
    return entries;
}

AnyPiece list_rows(const std::vector<velto_adblock::Source>& sources, bool removable)
{
    Pieces rows;
    for (const auto& source : sources)
        rows.push_back(list_row(source, removable));
    return stack(std::move(rows), 12.0);
}

std::vector<velto_adblock::SourceId> added_ids()
{
    std::vector<velto_adblock::SourceId> ids;
    for (const auto& source : prefs::CustomLists::get().added)
        ids.push_back(source.id);
    return ids;
}

// The level's lists that have no copy because their last download failed:
// their titles, the cause of the latest failure and the earliest next try.
struct FailedDownloads {
    std::vector<std::string> titles;
    std::string cause;
    std::optional<std::uint64_t> retry_at;
};

std::optional<FailedDownloads> failed_downloads(const velto_adblock::AdBlock& blocker)
{
    Settings settings = blocker.settings();
    std::vector<velto_adblock::SourceId> in_use = settings.sources_for(settings.level);
    FailedDownloads failed;
    for (const auto& info : blocker.lists()) {
        if (info.downloaded || !info.state || std::find(in_use.begin(), in_use.end(), info.source.id) == in_use.end())
            continue;
        const auto& result = info.state->last_result;
        if (!result || result->kind != velto_adblock::UpdateOutcome::Kind::Failed)
            continue;
        failed.titles.push_back(info.source.title);
        // The address is the list's, which the line names already.
        std::string_view cause = result->error;
        for (const auto& url : info.source.urls)
            if (cause.starts_with(url + ": "))
                cause.remove_prefix(url.size() + 2);
        if (failed.cause.empty())
            failed.cause = cause;
        if (auto next = info.state->next_fetch; next && (!failed.retry_at || *next < *failed.retry_at))
            failed.retry_at = next;
    }
    if (failed.titles.empty())
        return std::nullopt;
    return failed;
}

std::string failed_text(const FailedDownloads& failed)
{
    std::int64_t at = failed.retry_at ? static_cast<std::int64_t>(*failed.retry_at) : 0;
    // Shown in the user's own time of day.
    std::string time = zub_localization::datetime::format_date(zub_localization::datetime::DateFields::HourMinute,
                                                               static_cast<double>(at + clock::utc_offset_secs()));
    return str::blocking_status_download_failed(fmt::format("{}", fmt::join(failed.titles, ", ")), failed.cause, time)
        .format();
}

} // namespace

bool applying() { return signals().applying.get() != signals().applied.get(); }

zub_pieces::sources::TextSource status_text()
{
    return zub_pieces::sources::TextSource::dynamic([] {
        const Signals& s = signals();
        static_cast<void>(s.version.get());
        if (applying())
            return str::blocking_status_preparing().format();
        if (auto error = s.apply_error.get())
            return str::blocking_status_kept(*error).format();
        auto blocker = engine();
        if (!blocker)
            return str::blocking_unavailable().format();
        auto status = blocker->status();
        using Kind = velto_adblock::Status::Kind;
        switch (status.kind) {
        case Kind::Off: return str::blocking_status_off().format();
        case Kind::WaitingForLists:
            // Nothing to wait for once the downloads failed: the line says so, why, and when they are tried again.
            if (auto failed = failed_downloads(*blocker))
                return failed_text(*failed);
            return str::blocking_status_waiting().format();
        case Kind::Loading: return str::blocking_status_waiting().format();
        case Kind::Ready:
            // Ready says that the rules are in force: the request filter decides in the web processes
            // and the level's rule lists are in hand for the views.
            if (s.filter_failure.get())
                return str::blocking_filter_off().format();
            if (!detail::rules_in_hand(zub_reactive::untrack([] { return prefs::global_level(); })))
                return str::blocking_status_preparing().format();
            // Lists of the level that could not be had are named beside the ones in use.
            if (auto failed = failed_downloads(*blocker))
                return str::blocking_status_ready(static_cast<std::int64_t>(status.lists)).format() + " "
                    + failed_text(*failed);
            return str::blocking_status_ready(static_cast<std::int64_t>(status.lists)).format();
        case Kind::Failed: break;
        }
        return str::blocking_status_failed().format();
    });
}

zub_reactive::Signal<bool> synced_toggle(zub_base::SharedFunction<bool()> read, zub_base::SharedFunction<void(bool)> write)
{
    // The switch starts at the preference's value.
    auto value = zub_reactive::Signal<bool>::new_in(zub_reactive::Scope::current(), zub_reactive::untrack([&] { return read(); }));
    // The preference moved: the switch follows without writing back.
    zub_reactive::watch([read] { return read(); }, [value](bool now, bool) { value.set_if_changed(now); });
    // The user moved the switch.
    zub_reactive::watch([value] { return value.get(); },
                        [read, write](bool now, bool) {
                            if (zub_reactive::untrack([&] { return read(); }) != now)
                                write(now);
                        });
    return value;
}

std::string list_detail(const velto_adblock::Source& source)
{
    static_cast<void>(signals().version.get());
    std::vector<std::string> parts;
    parts.push_back(zub_localization_ui::tr(std::string(purpose_key(source.purpose))).format());
    if (!source.urls.empty())
        parts.emplace_back(velto_adblock::url_host(source.urls.front()));
    parts.push_back(state_text(source));
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    return fmt::format("{}", fmt::join(parts, " \u00b7 "));
}

AnyPiece list_row(velto_adblock::Source source, bool removable)
{
    velto_adblock::SourceId id = source.id;
    Pieces parts;
    parts.push_back(grown(stack(pieces(text(zub_pieces::sources::TextSource::fixed(source.title), Style::Body),
                                  text(zub_pieces::sources::TextSource::dynamic([source] { return list_detail(source); }), Style::Footnote, true)),
                                2.0)));
    if (removable)
        parts.push_back(named(AnyPiece::make(leaves::button(str::blocking_remove_list()).action([id] { prefs::remove_list(id); })),
                              ZUB_ELEMENT_ID_KEYED("remove_list", id.text())));
    auto on = synced_toggle([id] { return prefs::list_enabled(id); }, [id](bool value) { prefs::set_list_enabled(id, value); });
    parts.push_back(named(AnyPiece::make(leaves::toggle(on)), ZUB_ELEMENT_ID_KEYED("filter_list", id.text())));
    return line(std::move(parts));
}

AddState add_state() { return signals().adding.get(); }

AnyPiece add_list_form()
{
    // The typed address, and the submit that checks it.
    auto address = zub_reactive::Signal<std::string>::new_in(zub_reactive::Scope::current(), std::string());
    auto submit = [address] {
        std::string typed = address.get_untracked();
        if (trimmed(typed).empty() || std::holds_alternative<AddState::Checking>(signals().adding.get_untracked().value))
            return;
        add_list(typed);
    };
    // The field and its button.
    AnyPiece field = grown(named(AnyPiece::make(leaves::text_field(address).placeholder(str::blocking_add_list_placeholder()).on_submit(submit)),
                                 ZUB_ELEMENT_ID("add_list_url")));
    AnyPiece button = named(AnyPiece::make(leaves::button(str::blocking_add_list()).action(submit).enabled([address] {
                                return !std::holds_alternative<AddState::Checking>(signals().adding.get().value) && !trimmed(address.get()).empty();
                            })),
                            ZUB_ELEMENT_ID("add_list"));
    // What the last add did.
    AnyPiece status = named(text(zub_pieces::sources::TextSource::dynamic([] { return add_text(add_state()); }), Style::Footnote, true),
                            ZUB_ELEMENT_ID("add_list_status"));
    // A list added empties the field; a failure keeps what was typed.
    zub_reactive::watch([] { return add_state(); },
                        [address](const AddState& now, const AddState&) {
                            if (std::holds_alternative<AddState::Added>(now.value))
                                address.set(std::string());
                        });
    return stack(pieces(line(pieces(std::move(field), std::move(button))), std::move(status)), 8.0);
}

namespace {

AnyPiece policy_line(zub_localization_ui::LocalizedText title, zub_localization_ui::LocalizedText caption, zub_base::SharedFunction<bool()> read,
                     zub_base::SharedFunction<void(bool)> write, std::optional<zub_core::element_id::ElementId> id)
{
    AnyPiece texts = grown(stack(pieces(text(localized(std::move(title)), Style::Body), text(localized(std::move(caption)), Style::Footnote, true)), 2.0));
    AnyPiece toggle = AnyPiece::make(leaves::toggle(synced_toggle(std::move(read), std::move(write))));
    if (id)
        toggle = named(std::move(toggle), std::move(*id));
    return line(pieces(std::move(texts), std::move(toggle)));
}

} // namespace

AnyPiece policy_row(zub_localization_ui::LocalizedText title, zub_localization_ui::LocalizedText caption, zub_base::SharedFunction<bool()> read,
                    zub_base::SharedFunction<void(bool)> write)
{
    return policy_line(std::move(title), std::move(caption), std::move(read), std::move(write), std::nullopt);
}

AnyPiece filter_lists_page()
{
    namespace forms = zub_pieces::forms;
    // The level, the lists' status and the reload offer.
    AnyPiece level = text(zub_pieces::sources::TextSource::dynamic([] { return prefs::level_label(prefs::LEVEL.signal().get()); }), Style::Headline);
    AnyPiece status = named(text(status_text(), Style::Footnote, true), ZUB_ELEMENT_ID("filter_lists_status"));
    AnyPiece offer = AnyPiece::make(zub_pieces::structure::when([] { return reload_offered(); }, [] {
        return line(pieces(grown(text(localized(str::blocking_reload_offer()), Style::Footnote)),
                      named(AnyPiece::make(leaves::button(str::blocking_reload_page()).action([] { reload_current_page(); })),
                            ZUB_ELEMENT_ID("filter_lists_reload"))));
    }));
    AnyPiece actions = line(pieces(named(AnyPiece::make(leaves::button(str::blocking_update()).action([] { update_now(); })), ZUB_ELEMENT_ID("filter_lists_update")),
                              AnyPiece::make(leaves::spacer()),
                              named(AnyPiece::make(zub_pieces::menus::menu_button(str::blocking_restore_preset(), [] { return presets_menu(); })),
                                    ZUB_ELEMENT_ID("filter_lists_restore"))));
    AnyPiece caption = text(localized(str::blocking_lists_caption()), Style::Footnote, true);
    Pieces first;
    first.push_back(std::move(level));
    first.push_back(std::move(status));
    first.push_back(std::move(offer));
    first.push_back(std::move(actions));
    first.push_back(std::move(caption));
    // Rebuilt only when the ids of the added lists change.
    AnyPiece added = AnyPiece::make(zub_pieces::structure::keyed([] { return std::optional(added_ids()); },
                                                                 [](const std::vector<velto_adblock::SourceId>& ids) {
                                                                     auto record = prefs::CustomLists::get_untracked();
                                                                     std::vector<velto_adblock::Source> shown;
                                                                     for (const auto& id : ids) {
                                                                         auto found = std::find_if(record.added.begin(), record.added.end(),
                                                                                                   [&](const auto& s) { return s.id == id; });
                                                                         if (found != record.added.end())
                                                                             shown.push_back(*found);
                                                                     }
                                                                     return list_rows(shown, true);
                                                                 }));
    // The policies beside the lists.
    AnyPiece document = policy_line(
        str::blocking_document_blocking(), str::blocking_document_blocking_caption(), [] { return prefs::global_level().document_blocking(); },
        [](bool value) { prefs::set_policy(value, std::nullopt); }, ZUB_ELEMENT_ID("document_blocking"));
    AnyPiece same_site = policy_line(
        str::blocking_same_site(), str::blocking_same_site_caption(), [] { return prefs::global_level().same_site_blocking(); },
        [](bool value) { prefs::set_policy(std::nullopt, value); }, ZUB_ELEMENT_ID("same_site_blocking"));
    auto section = [](Pieces rows, zub_localization_ui::LocalizedText title) {
        return AnyPiece::make(forms::FormSection(std::move(rows)).title(std::move(title)));
    };
    auto page = forms::Form(pieces(AnyPiece::make(forms::FormSection(std::move(first))),
                                   section(pieces(list_rows(prefs::builtin_lists(false), false)), str::blocking_lists_general()),
                                   section(pieces(list_rows(prefs::builtin_lists(true), false)), str::blocking_lists_regional()),
                                   section(pieces(std::move(added), add_list_form()), str::blocking_lists_added()),
                                   section(pieces(std::move(document), std::move(same_site)), str::blocking_options())));
    return deco::Decorated(std::move(page)).padding(zub_geometry::Insets { 16, 16, 16, 16 }).any();
}

} // namespace zubapp::adblock
