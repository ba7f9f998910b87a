#pragma once

// The application's side of content blocking: the one blocker of the
// process kept in step with the blocking preferences, the signals the
// settings and the chrome follow it by, and the hooks every web view gets
// (content-rule lists for an address, the request filter, the element-hiding
// channel and the blocked-load counter). Main thread only, except
// `Filter::decide`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/prefs.hpp>
#include <zub_async/task.hpp>
#include <zub_piece_webview/content.hpp>
#include <zub_reactive/signal.hpp>

namespace zubapp::adblock {

inline constexpr std::string_view TARGET = "zubapp::adblock";

using velto_adblock::AdBlock;
using velto_adblock::Level;
using velto_adblock::Settings;
using velto_adblock::prefs::level_label;
using velto_adblock::prefs::set_site_level;
using zub_piece_webview::content::ContentRuleList;

// Progress of the add-list action.
struct AddState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Failed {
        std::string error;
        bool operator==(const Failed&) const = default;
    };
    struct Added {
        std::string title;
        std::uint32_t rules = 0;
        std::uint32_t unsupported = 0;
        bool operator==(const Added&) const = default;
    };
    std::variant<Idle, Checking, Failed, Added> value;
    bool operator==(const AddState&) const = default;
};

// Created on first use in the root scope; never disposed.
struct Signals {
    // Raised on every change of the blocker; readers recompute.
    zub_reactive::Signal<std::uint64_t> version;
    // The latest apply started, and the latest that came to an end.
    zub_reactive::Signal<std::uint64_t> applying;
    zub_reactive::Signal<std::uint64_t> applied;
    // The lists that kept the latest apply from taking effect.
    zub_reactive::Signal<std::optional<std::string>> apply_error;
    zub_reactive::Signal<bool> reload_offer;
    zub_reactive::Signal<AddState> adding;
    // Why web processes run without the request filter; none while it works.
    zub_reactive::Signal<std::optional<std::string>> filter_failure;
};
const Signals& signals();

// Builds the blocker and starts making its first engines, once. Needs
// fixture mode settled and nothing of the toolkit: called before the toolkit
// starts, a start that compiles the filter lists does it beside the toolkit's.
void create();
// Creates the blocker once (unless `create` did), starts following the
// blocking preferences and, once the first engines are made, the update cycle.
void install();
// The process blocker; none before install or when it could not be built.
std::optional<AdBlock> engine();
// Applies the desired settings when they differ from the blocker's.
void apply();
void update_now();
void add_list(std::string_view address);
bool reload_offered();
void reload_current_page();

// ---- Hooks for web views

// The level in force for an address; tracked (the blocker's version and the level preference).
Level level_for(std::string_view address);
// The cached rule lists for the address's level; may start a refresh of that level.
std::vector<ContentRuleList> content_rules(std::string_view address);
// One level's rules as the web view's lists; none when the export failed.
zub_async::Task<std::optional<std::vector<ContentRuleList>>> export_rules(AdBlock blocker, Settings settings, Level level);

class Filter final : public zub_piece_webview::content::RequestFilter {
public:
    explicit Filter(AdBlock blocker) : m_blocker(std::move(blocker)) {}
    bool decide(const zub_piece_webview::content::SubresourceRequest& request) const override;

private:
    AdBlock m_blocker;
};

// The handler of the element-hiding channel "zubAdblock".
std::optional<std::string> script_message(const zub_piece_webview::content::ScriptMessage& message);
// Adds the batch's number of loads to the tab's counter.
void note_blocked(zub_reactive::Signal<std::size_t> counter, const std::vector<zub_piece_webview::content::BlockedLoad>& loads);

// The debug forms in log lines.
std::string describe(const velto_adblock::Status& status);
std::string describe(const velto_adblock::StageReport& report);
std::string describe(const velto_adblock::UpdateReport& report);

} // namespace zubapp::adblock
