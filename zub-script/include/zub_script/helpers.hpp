#pragma once

// What the step interpreter shares: finding elements and turning their
// absence into retryable failures, queueing synthetic input, catalog text
// from a key and JSON arguments, the parsers of colours, modifiers and size
// classes, and the menu search. Main thread only, except the pure parsers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_script_protocol/json_value.hpp>
#include <zub_script_protocol/reply.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/menu.hpp>

namespace zub_script {

using zub_core::tree::NodeProbe;
using zub_core::tree::RNode;
using zub_script_protocol::Reply;
using zub_script_protocol::Retry;

// The live node of an identifier, or "no element {id}" (retryable).
zub_base::Result<RNode, Reply> find(std::string_view id);
// Also "element vanished" (retryable) when the node yields no probe.
zub_base::Result<NodeProbe, Reply> probe(std::string_view id);
// The node exists and its frame has positive width and height.
zub_base::Result<void, Reply> visible(std::string_view id);
// Queues the event for the node and flushes pending reactive work.
zub_base::Result<void, Reply> emit(std::string_view id, zub_spec::Event event);
// "waiting for a host's pending frame" (retryable, fast retry) while a capture hold is not settled.
zub_base::Result<void, Reply> hosts_settled();

// The key's text in the current language with the arguments in name order:
// numbers as numbers, texts as texts, anything else as its JSON text.
std::string format_key(std::string_view key, const std::optional<zub_script_protocol::Args>& args = std::nullopt);

// "#rrggbb" exactly.
std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text);
// shift; cmd, ctrl, meta, primary (command); alt, option. Case-insensitive.
zub_spec::Modifiers parse_modifiers(const std::vector<std::string>& names);
// compact 0 … extra-large 4, exact.
std::optional<std::uint8_t> parse_width_class(std::string_view text);
// compact 0, medium 1, expanded 2, exact.
std::optional<std::uint8_t> parse_height_class(std::string_view text);

struct MenuAction {
    std::uint64_t action = 0;
    bool enabled = true;
    std::vector<std::string> path; // enclosing submenu titles, outermost first
    friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

// Two accepted spellings of one submenu title.
using PathEntry = std::pair<std::string, std::string>;

// The role key of an item role ("zub_cut" …), if it has one.
std::optional<std::string_view> role_key(zub_spec::MenuBarRole role);

// Depth first, in order. With an item id only that id matches; otherwise the
// title (not empty) or the role key. A filter of n entries must match the
// innermost n submenus.
std::vector<MenuAction> find_menu_actions(const std::vector<zub_spec::MenuItem>& items,
                                          const std::optional<std::string>& title,
                                          const std::optional<std::string>& key,
                                          const std::optional<std::string>& item_id,
                                          const std::vector<PathEntry>& filter);

} // namespace zub_script
