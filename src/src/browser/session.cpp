#include "browser/session.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include <zub_base/env.hpp>
#include <zub_base/fd.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/saturate.hpp>
#include <zub_core/anim/anim.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/settings.hpp>

#include "lib/stored.hpp"

namespace zubapp::browser {

namespace {

constexpr std::string_view TARGET = "zubapp::browser";
constexpr std::int64_t DAY_MS = 86'400'000;
// How long a change waits for its write: past the frame that shows a tab
// switch, as the store's thread reading, writing and syncing the file would
// share the cores with that switch's drawing and its page's web process.
constexpr std::uint32_t SAVE_DELAY_MS = 250;

using velto_model::tabs::Session;

// A saved session that decodes to nothing, and is not the empty session we
// write ourselves, could not be read.
bool unreadable(std::string_view text, const Session& decoded)
{
    return decoded.tabs.empty() && !text.empty() && text != Session {}.encode();
}

// The saved session as a thread read it ahead of the first window: its
// text and what the text decodes to.
struct ReadAhead {
    std::mutex mutex;
    std::condition_variable read;
    bool done = false;
    std::optional<std::string> text;
    Session decoded;
};

// Main thread only; never destroyed, as the thread may outlive the program's statics.
std::shared_ptr<ReadAhead>& read_ahead_slot()
{
    static auto* slot = new std::shared_ptr<ReadAhead>();
    return *slot;
}

Session saved_session()
{
    std::optional<std::string> text;
    Session decoded;
    // What was read ahead, when the session's file held it; else it is read now.
    if (auto ahead = std::exchange(read_ahead_slot(), nullptr)) {
        std::unique_lock lock(ahead->mutex);
        ahead->read.wait(lock, [&] { return ahead->done; });
        text = std::move(ahead->text);
        decoded = std::move(ahead->decoded);
    }
    if (!text) {
        text = stored::session(session::KEY);
        if (!text)
            return {};
        decoded = Session::decode(*text);
    }
    if (unreadable(*text, decoded))
        stored::move_session_aside(session::KEY, *text, TARGET);
    return decoded;
}

} // namespace

namespace {

// A built tab as the session reads it, before it is captured.
struct OpenEntry {
    std::string url;
    std::string title;
    velto_model::Privacy privacy;
    std::int64_t viewed;
};

struct OpenTabs {
    std::vector<OpenEntry> entries;
    std::optional<std::size_t> position;

    Session capture() const
    {
        std::vector<velto_model::tabs::OpenTab> open;
        open.reserve(entries.size());
        for (const auto& e : entries)
            open.push_back(velto_model::tabs::OpenTab { e.url, e.title, e.privacy, e.viewed });
        return Session::capture(open, position);
    }
};

// Tracked: the window's tabs in order, read in place: a built tab from its
// signals, a tab not built yet from its record.
OpenTabs open_tabs(const Browser& browser)
{
    OpenTabs out;
    auto selected = browser.tabs.selected.get();
    browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
        browser.viewed.with([&](const std::map<TabKey, std::int64_t>& times) {
            browser.built.with([&](const std::map<TabKey, Tab>& live) {
                browser.seeds.with([&](const std::map<TabKey, Seed>& records) {
                    out.entries.reserve(order.size());
                    for (std::size_t i = 0; i < order.size(); ++i) {
                        if (selected == order[i])
                            out.position = i;
                        auto time = times.find(order[i]);
                        std::int64_t viewed = time == times.end() ? 0 : time->second;
                        if (auto it = live.find(order[i]); it != live.end()) {
                            const Tab& tab = it->second;
                            out.entries.push_back(OpenEntry {
                                tab.start_page.get() ? std::string() : tab.url_tracked(), tab.title.get(),
                                tab.is_private ? velto_model::Privacy::Private : velto_model::Privacy::Normal,
                                viewed });
                        } else if (auto record = records.find(order[i]); record != records.end()) {
                            const Seed& seed = record->second;
                            out.entries.push_back(OpenEntry { seed.url, seed.title,
                                                              seed.is_private ? velto_model::Privacy::Private
                                                                              : velto_model::Privacy::Normal,
                                                              viewed });
                        }
                    }
                });
            });
        });
    });
    return out;
}

} // namespace

velto_model::tabs::Session Browser::session() const { return open_tabs(*this).capture(); }

namespace session {

namespace {

std::vector<Seed>& next_window_seeds()
{
    static std::vector<Seed> seeds; // main thread only
    return seeds;
}

} // namespace

void start_next_window_with(std::vector<Seed> seeds) { next_window_seeds() = std::move(seeds); }

void read_ahead()
{
    auto ahead = std::make_shared<ReadAhead>();
    read_ahead_slot() = ahead;
    std::thread([ahead] {
        auto text = stored::session_store()->get(KEY);
        Session decoded = text ? Session::decode(*text) : Session {};
        std::lock_guard lock(ahead->mutex);
        ahead->text = std::move(text);
        ahead->decoded = std::move(decoded);
        ahead->done = true;
        ahead->read.notify_all();
    }).detach();
}

bool next_window_is_private()
{
    const auto& seeds = next_window_seeds();
    return !seeds.empty() && std::all_of(seeds.begin(), seeds.end(), [](const Seed& seed) { return seed.is_private; });
}

namespace {

// Restored tabs are lazy records: only the one selected when built loads.
// They are opened all at once, in one change of each list, so that a session
// of many tabs costs each tab the same, however many come before it.
void restore(const Browser& browser, const Session& saved)
{
    std::vector<TabKey> ids;
    ids.reserve(saved.tabs.size());
    zub_reactive::batch([&] {
        TabKey last = browser.next_key.get_untracked();
        browser.seeds.update([&](std::map<TabKey, Seed>& all) {
            for (const auto& tab : saved.tabs) {
                all[++last] = Seed { .url = tab.url, .title = tab.title, .lazy = true };
                ids.push_back(last);
            }
        });
        browser.next_key.set(last);
        browser.viewed.update([&](std::map<TabKey, std::int64_t>& times) {
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (saved.tabs[i].viewed >= 1)
                    times[ids[i]] = saved.tabs[i].viewed;
        });
        browser.tabs.tabs.update(
            [&](std::vector<TabKey>& order) { order.insert(order.end(), ids.begin(), ids.end()); });
        std::size_t chosen = saved.selected < ids.size() ? saved.selected : 0;
        browser.tabs.selected.set(ids[chosen]);
    });
    browser.opener_run.get_untracked()->opened(std::nullopt, browser.next_key.get_untracked(),
                                               velto_model::tabs::Placement::Background);
}

} // namespace

void start(const Browser& browser)
{
    // A window opened for given addresses shows only those.
    if (std::vector<Seed> seeds = std::exchange(next_window_seeds(), {}); !seeds.empty()) {
        for (std::size_t i = 0; i < seeds.size(); ++i)
            browser.open_seed(std::move(seeds[i]), i == 0 ? Selection::Selected : Selection::Behind, std::nullopt);
        return;
    }
    // The saved session, when this window may restore it.
    Session saved;
    if (browser.primary && settings::RESTORE_TABS.signal().get_untracked()) {
        saved = saved_session();
        std::int64_t days = settings::CLOSE_TABS_DAYS.signal().get_untracked();
        if (days > 0)
            saved.expire(clock::now_ms(), zub_base::saturating_mul(days, DAY_MS));
    }
    // A start address given in the environment.
    auto start_url = zub_base::env::get_unicode("VELTO_START_URL");
    if (!start_url && !saved.tabs.empty()) {
        restore(browser, saved);
        return;
    }
    // VELTO_START_URL is used as given; empty is the start page.
    std::string address;
    if (start_url)
        address = *start_url;
    else if (auto home = settings::home_url())
        address = *home;
    browser.open_seed(Seed { .url = address }, Selection::Selected, std::nullopt);
}

void install_scroll_rule(const Browser& browser)
{
    using Sample = std::optional<std::pair<TabKey, ScrollState>>;
    auto last_change = std::make_shared<std::int64_t>(std::numeric_limits<std::int64_t>::min());
    zub_reactive::watch(
        [browser]() -> Sample {
            auto cur = browser.current();
            if (!cur)
                return std::nullopt;
            return std::make_pair(cur->id, cur->scroll.get());
        },
        [browser, last_change](const Sample& now_sample, const Sample& before) {
            bool hidden = browser.bars_hidden.get_untracked();
            std::int64_t now = clock::now_ms();
            bool target = false;
            // No tab, or another tab: show the bars.
            if (now_sample && before && now_sample->first == before->first) {
                const ScrollState& s = now_sample->second;
                const ScrollState& p = before->second;
                // Hold still just after a change, and while the viewport resizes.
                if (s.interacting && zub_base::saturating_sub(now, *last_change) < 350)
                    return;
                if (std::abs(s.viewport_height - p.viewport_height) > 0.5)
                    return;
                if (s.offset <= 0.5 || s.content_height <= s.viewport_height + 1) {
                    target = false; // at the top, or nothing to scroll
                } else if (s.offset + s.viewport_height >= s.content_height - 0.5) {
                    // At the end of the page.
                    if (!hidden || s.interacting)
                        return;
                    target = false;
                } else {
                    // Reading down hides; scrolling back up shows.
                    double d = s.offset - p.offset;
                    if (s.interacting && s.offset > 80 && d > 6)
                        target = true;
                    else if (hidden && d < -6)
                        target = false;
                    else
                        return;
                }
            }
            // The bars move, animated, only when the target changes.
            if (target == hidden)
                return;
            *last_change = now;
            zub_core::anim::with_animation(zub_spec::AnimSpec { zub_spec::Curve { zub_spec::curve::EaseOut {} }, 220, 0 },
                                           [&] { browser.bars_hidden.set(target); });
            zub_reactive::flush_sync();
        });
}

namespace {

// One tab's part of the text, cut from the encoding of a session of that tab
// alone; none when that encoding fails or has another form.
std::optional<std::string> tab_part(const velto_model::tabs::SavedTab& tab)
{
    constexpr std::string_view HEAD = "{\"tabs\":[";
    constexpr std::string_view TAIL = "],\"selected\":0}";
    std::string whole = Session { { tab }, 0 }.encode();
    if (whole.size() < HEAD.size() + TAIL.size() || !whole.starts_with(HEAD) || !whole.ends_with(TAIL))
        return std::nullopt;
    return whole.substr(HEAD.size(), whole.size() - HEAD.size() - TAIL.size());
}

// Every tab of the order is built or a record: a tab that is neither is
// between the two, and saving then would drop it.
bool all_known(const Browser& browser)
{
    return zub_reactive::untrack([&] {
        return browser.tabs.tabs.with([&](const std::vector<TabKey>& order) {
            return browser.built.with([&](const std::map<TabKey, Tab>& built) {
                return browser.seeds.with([&](const std::map<TabKey, Seed>& records) {
                    return std::all_of(order.begin(), order.end(),
                                       [&](TabKey id) { return built.contains(id) || records.contains(id); });
                });
            });
        });
    });
}

} // namespace

std::string Text::encode(const Session& session)
{
    std::vector<std::string> parts;
    parts.reserve(session.tabs.size());
    std::size_t length = 0;
    for (std::size_t i = 0; i < session.tabs.size(); ++i) {
        const auto& tab = session.tabs[i];
        if (i < m_tabs.size() && m_tabs[i] == tab) {
            parts.push_back(std::move(m_parts[i]));
        } else if (auto part = tab_part(tab)) {
            parts.push_back(std::move(*part));
        } else {
            m_tabs.clear();
            m_parts.clear();
            return session.encode();
        }
        length += parts.back().size() + 1;
    }
    std::string text;
    text.reserve(length + 32);
    text += "{\"tabs\":[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += ',';
        text += parts[i];
    }
    text += "],\"selected\":";
    text += std::to_string(session.selected);
    text += '}';
    m_tabs = session.tabs;
    m_parts = std::move(parts);
    return text;
}

void install_saver(const Browser& browser)
{
    // One process at a time writes a profile's session: a second one on the
    // same profile keeps its tabs to itself instead of overwriting the first's.
    int fd = -1;
    if (auto dir = zub_process::storage::data_dir()) {
        (void)zub_base::create_private_directories(*dir);
        fd = ::open((*dir / std::string(LOCK_FILE)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    auto lock = std::make_shared<zub_base::Fd>(fd);
    if (lock->get() >= 0 && ::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, "another process has this profile's session; this one does not save its tabs");
        return;
    }
    // The lock goes with the window: closing the descriptor releases it.
    // Encoding and comparing the whole session costs more than a tab switch's
    // own work: the change is written a moment after the turn that made it,
    // once for the turns before the write, and at the latest when the window goes.
    auto pending = std::make_shared<std::optional<OpenTabs>>();
    auto encoder = std::make_shared<Text>();
    auto write = [pending, encoder] {
        auto tabs = std::exchange(*pending, std::nullopt);
        if (!tabs)
            return;
        // A load steps through states the session does not hold: those
        // leave its text as it is, and writing it again would only sync.
        std::string text = encoder->encode(tabs->capture());
        if (stored::session_store()->get(KEY) != text)
            stored::set_session(KEY, text);
    };
    // Only the reading is tracked, and it copies no more than the tabs'
    // texts: capturing and encoding wait for the write.
    zub_reactive::create_reaction(
        [browser, lock, pending, write, first = true]() mutable {
            OpenTabs now = open_tabs(browser);
            if (std::exchange(first, false))
                return;
            zub_reactive::untrack([&] {
                if (!all_known(browser))
                    return;
                bool posted = pending->has_value();
                *pending = std::move(now);
                // Run from the loop, the job is in no turn of its own: opened
                // as one, the store writes the file on its own thread, and
                // the frame that shows the switch waits for no disk.
                if (!posted)
                    zub_reactive::on_main_delayed(SAVE_DELAY_MS, [lock, write] { zub_reactive::batch(write); });
            });
        },
        zub_reactive::EFFECT_CLASS);
    zub_reactive::Scope::current().on_cleanup([lock, write] { write(); });
}

} // namespace session

} // namespace zubapp::browser
