#include <zubapp/adblock.hpp>

#include <mutex>
#include <thread>

#include <fmt/format.h>

#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/res.hpp>

#include "adblock/rules.hpp"
#include "adblock/web_processes.hpp"
#include "browser/windows.hpp"

namespace zubapp::adblock {

namespace {

namespace prefs = velto_adblock::prefs;

// Longer addresses are refused before anything is fetched or stored.
constexpr std::size_t MAX_LIST_ADDRESS = 2048;

// An https address with a host; the blocker checks the rest.
bool https_with_host(std::string_view address)
{
    if (!address.starts_with("https://"))
        return false;
    std::string_view rest = address.substr(8);
    return !rest.substr(0, rest.find_first_of("/?#")).empty();
}

// Built once per process; none when building failed, for the rest of the run.
std::optional<AdBlock>& engine_cell()
{
    static auto* cell = new std::optional<AdBlock>;
    return *cell;
}
std::once_flag MADE_ONCE;
std::once_flag CONNECTED_ONCE;

// The first engines are made on a thread of their own, which may run while
// the toolkit starts; the update cycle reaches the network (and GIO, which
// must not start on two threads at once) and so waits for `install` too.
struct FirstEngines {
    std::mutex mutex;
    bool made = false;
    bool installed = false;
};

void start_cycle_after(AdBlock blocker, bool FirstEngines::*done)
{
    static auto* first = new FirstEngines;
    bool both = false;
    {
        std::lock_guard lock(first->mutex);
        first->*done = true;
        both = first->made && first->installed;
    }
    if (both)
        blocker.start();
}

void raise_version() { signals().version.update([](std::uint64_t& v) { ++v; }); }

} // namespace

// Every change of the blocker (each try of a download, each web process
// handed the state) comes here; a state is said once, when it is new, and
// only the ones a person acts on reach the terminal at the default level.
void detail::say_state(const std::optional<AdBlock>& blocker)
{
    using Kind = velto_adblock::Status::Kind;
    static std::string last;
    std::optional<velto_adblock::Status> status;
    if (blocker)
        status = blocker->status();
    std::string line = fmt::format("content blocking: {}", status ? describe(*status) : std::string("none"));
    if (line == last)
        return;
    last = line;
    zub_base::log::Level level = zub_base::log::Level::Info;
    if (!status || status->kind == Kind::Failed)
        level = zub_base::log::Level::Warn;
    else if (status->kind == Kind::WaitingForLists || status->kind == Kind::Loading)
        level = zub_base::log::Level::Debug;
    zub_base::log::write(level, TARGET, line);
}

namespace {

void make_engine()
{
    if (engine_cell())
        return;
    auto builder = AdBlock::builder();
    if (zubapp::fixtures::active())
        if (auto dir = zub_process::storage::cache_dir())
            builder.with_dir(*dir / "adblock-fixtures");
    auto built = builder.build();
    if (!built.is_ok()) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("content blocking unavailable: {}", built.error().text()));
        return;
    }
    AdBlock blocker = std::move(built).value();
    blocker.set_settings(zub_reactive::untrack([] { return prefs::desired_settings(); }));
    std::thread([blocker]() mutable {
        static_cast<void>(zub_async::block_on(blocker.prepare()));
        start_cycle_after(blocker, &FirstEngines::made);
    }).detach();
    engine_cell() = std::move(blocker);
}

void connect_engine()
{
    create();
    auto blocker = engine();
    if (!blocker)
        return;
    // Called on whatever thread raised the change: only posts.
    blocker->on_change([] {
        zub_reactive::on_main([] {
            raise_version();
            auto blocker = engine();
            detail::say_state(blocker);
            // Web processes started from now on decide with the new state.
            if (blocker)
                hand_to_web_processes(*blocker);
        });
    });
    // The blocker may have finished its first engines before anyone listened.
    detail::say_state(blocker);
    hand_to_web_processes(*blocker);
    start_cycle_after(*blocker, &FirstEngines::installed);
}

zub_async::Task<void> apply_task(AdBlock blocker, std::uint64_t ticket, Settings desired)
{
    const Signals& s = signals();
    // The lists are made ready for the desired settings.
    velto_adblock::StageReport report = co_await blocker.stage(desired);
    // A newer apply has started.
    if (s.applying.get_untracked() != ticket)
        co_return;
    // New lists that are still unavailable; those already in force do not stop a change.
    Settings current = blocker.settings();
    std::vector<velto_adblock::SourceId> in_force;
    for (const auto& level : current.active_levels())
        for (auto& id : current.sources_for(level))
            in_force.push_back(std::move(id));
    std::vector<velto_adblock::SourceId> missing;
    for (const auto& id : report.missing)
        if (std::find(in_force.begin(), in_force.end(), id) == in_force.end())
            missing.push_back(id);
    // Refused: the preferences go back to what is in force.
    if (!missing.empty() || report.error) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("filter lists not applied: {}", describe(report)));
        std::vector<std::string> titles;
        for (const auto& id : missing)
            if (auto source = desired.source(id))
                titles.push_back(source->title);
        s.apply_error.set(fmt::format("{}", fmt::join(titles, ", ")));
        prefs::restore_prefs(blocker.settings());
        s.applied.set(ticket);
        co_return;
    }
    // Every level's rules are exported before the switch.
    for (const auto& level : desired.active_levels()) {
        if (auto lists = co_await export_rules(blocker, desired, level))
            detail::store_rules(level, std::move(*lists));
        if (s.applying.get_untracked() != ticket)
            co_return;
    }
    // The settings take effect, and the page offers a reload.
    blocker.set_settings(desired);
    s.reload_offer.set(true);
    s.applied.set(ticket);
    raise_version();
}

zub_async::Task<void> update_task(AdBlock blocker)
{
    velto_adblock::UpdateReport report = co_await blocker.update(true);
    zub_base::log::write(zub_base::log::Level::Info, TARGET, fmt::format("filter lists updated: {}", describe(report)));
    raise_version();
}

zub_async::Task<void> add_task(AdBlock blocker, std::string address)
{
    auto checked = co_await blocker.check_list(address);
    if (!checked.is_ok()) {
        signals().adding.set(AddState { AddState::Failed { checked.error() } });
        co_return;
    }
    velto_adblock::CheckedList list = std::move(checked).value();
    auto record = prefs::CustomLists::get_untracked();
    bool known = std::any_of(record.added.begin(), record.added.end(), [&](const auto& s) { return s.id == list.source.id; });
    if (!known) {
        record.added.push_back(list.source);
        prefs::CustomLists::save(record);
    }
    prefs::set_list_enabled(list.source.id, true);
    signals().adding.set(AddState { AddState::Added { list.source.title, list.rules.network + list.rules.cosmetic, list.rules.unsupported } });
}

std::string outcomes(const velto_adblock::OutcomeList& results)
{
    std::vector<std::string> parts;
    for (const auto& [id, outcome] : results) {
        std::string_view kind;
        switch (outcome.kind) {
        case velto_adblock::UpdateOutcome::Kind::Updated:
            kind = "Updated";
            break;
        case velto_adblock::UpdateOutcome::Kind::NotModified:
            kind = "NotModified";
            break;
        case velto_adblock::UpdateOutcome::Kind::NotDue:
            kind = "NotDue";
            break;
        case velto_adblock::UpdateOutcome::Kind::Failed:
            kind = "Failed";
            break;
        }
        parts.push_back(outcome.error.empty() ? fmt::format("{}: {}", id.text(), kind) : fmt::format("{}: {}({:?})", id.text(), kind, outcome.error));
    }
    return fmt::format("[{}]", fmt::join(parts, ", "));
}

std::string ids(const std::vector<velto_adblock::SourceId>& list)
{
    std::vector<std::string> parts;
    for (const auto& id : list)
        parts.push_back(id.text());
    return fmt::format("[{}]", fmt::join(parts, ", "));
}

} // namespace

std::string describe(const velto_adblock::Status& status)
{
    using Kind = velto_adblock::Status::Kind;
    switch (status.kind) {
    case Kind::Off:
        return "Off";
    case Kind::WaitingForLists:
        return "WaitingForLists";
    case Kind::Loading:
        return "Loading";
    case Kind::Ready:
        return fmt::format("Ready {{ lists: {}, missing: {} }}", status.lists, ids(status.missing));
    case Kind::Failed:
        return fmt::format("Failed({:?})", status.error);
    }
    return "?";
}

std::string describe(const velto_adblock::StageReport& report)
{
    return fmt::format("StageReport {{ results: {}, missing: {}, error: {} }}", outcomes(report.results), ids(report.missing),
                       report.error ? fmt::format("{:?}", *report.error) : std::string("none"));
}

std::string describe(const velto_adblock::UpdateReport& report)
{
    return fmt::format("UpdateReport {{ results: {}, recompiled: {}, already_running: {} }}", outcomes(report.results), report.recompiled,
                       report.already_running);
}

const Signals& signals()
{
    thread_local std::optional<Signals> made;
    if (!made) {
        made = Signals { zub_reactive::Signal<std::uint64_t>::global(0),
                         zub_reactive::Signal<std::uint64_t>::global(0),
                         zub_reactive::Signal<std::uint64_t>::global(0),
                         zub_reactive::Signal<std::optional<std::string>>::global(std::nullopt),
                         zub_reactive::Signal<bool>::global(false),
                         zub_reactive::Signal<AddState>::global(AddState {}),
                         zub_reactive::Signal<std::optional<std::string>>::global(std::nullopt) };
    }
    return *made;
}

std::optional<AdBlock> engine() { return engine_cell(); }

void detail::replace_engine(std::optional<AdBlock> blocker) { engine_cell() = std::move(blocker); }

void create() { std::call_once(MADE_ONCE, make_engine); }

void install()
{
    std::call_once(CONNECTED_ONCE, connect_engine);
    // The watch belongs to the caller's scope (the root's); its first run only records.
    zub_reactive::watch(
        [] {
            return std::make_tuple(prefs::LEVEL.signal().get(), prefs::CUSTOM.signal().get(), prefs::SITE_LEVELS.signal().get());
        },
        [](const auto&, const auto&) { zub_reactive::untrack([] { apply(); }); });
}

void apply()
{
    auto blocker = engine();
    if (!blocker)
        return;
    Settings desired = zub_reactive::untrack([] { return prefs::desired_settings(); });
    if (desired == blocker->settings())
        return;
    const Signals& s = signals();
    s.applying.update([](std::uint64_t& n) { ++n; });
    std::uint64_t ticket = s.applying.get_untracked();
    s.apply_error.set(std::nullopt);
    zub_core::present::task(apply_task(*blocker, ticket, std::move(desired)));
}

void update_now()
{
    auto blocker = engine();
    if (!blocker)
        return;
    // A refused change is over: from now on the status tells what this update finds.
    signals().apply_error.set(std::nullopt);
    zub_core::present::task(update_task(*blocker));
}

void add_list(std::string_view address)
{
    auto blocker = engine();
    if (!blocker)
        return;
    std::string trimmed(address);
    auto first = trimmed.find_first_not_of(" \t\r\n\f\v");
    auto last = trimmed.find_last_not_of(" \t\r\n\f\v");
    trimmed = first == std::string::npos ? std::string() : trimmed.substr(first, last - first + 1);
    if (trimmed.size() > MAX_LIST_ADDRESS) {
        signals().adding.set(AddState { AddState::Failed { res::str::blocking_add_too_long().format() } });
        return;
    }
    if (!https_with_host(trimmed)) {
        signals().adding.set(AddState { AddState::Failed { res::str::blocking_add_not_https().format() } });
        return;
    }
    signals().adding.set(AddState { AddState::Checking {} });
    zub_core::present::task(add_task(*blocker, std::move(trimmed)));
}

bool reload_offered() { return signals().reload_offer.get(); }

void reload_current_page()
{
    signals().reload_offer.set(false);
    std::optional<browser::Browser> found;
    found = zub_reactive::Scope::current().use_context<browser::Browser>();
    // The Reload Page row is in the settings window: the browser window's page is meant.
    if (!found)
        found = browser::detail::acting_window();
    if (!found)
        return;
    if (auto tab = found->current_untracked())
        tab->reload_or_stop();
}

} // namespace zubapp::adblock
