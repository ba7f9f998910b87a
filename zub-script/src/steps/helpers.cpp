// Element lookup, synthetic input, catalog text, the parsers and the menu search.

#include "steps/helpers.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/ascii.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/capture.hpp>

namespace zub_script {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

Reply no_element(std::string_view id) { return Reply::fail("no element " + steps::quote(id), Retry::Yes); }

} // namespace

namespace steps {

std::optional<RNode> lookup(std::string_view id)
{
    return with_tree([&](TreeOps& tree) { return tree.find_by_id(id); });
}

zub_base::Result<void, Reply> settle_gate()
{
    zub_reactive::flush_sync();
    if (!with_tree([](TreeOps& tree) { return tree.ui_idle(); }))
        return zub_base::Err { Reply::fail("ui transitions still settling", Retry::Yes) };
    return {};
}

std::pair<double, double> centre_of(RNode node)
{
    auto frame = with_tree([&](TreeOps& tree) { return tree.node_frame(node); });
    if (!frame)
        return { 0, 0 };
    return { frame->width / 2, frame->height / 2 };
}

void queue(RNode node, zub_spec::Event event)
{
    zub_core::tree::enqueue_event(node.id(), std::move(event));
    zub_reactive::flush_sync();
}

} // namespace steps

zub_base::Result<RNode, Reply> find(std::string_view id)
{
    if (auto node = steps::lookup(id))
        return *node;
    return zub_base::Err { no_element(id) };
}

zub_base::Result<NodeProbe, Reply> probe(std::string_view id)
{
    RNode node = ZUB_TRY(find(id));
    if (auto p = with_tree([&](TreeOps& tree) { return tree.node_probe(node); }))
        return std::move(*p);
    return zub_base::Err { Reply::fail("element vanished", Retry::Yes) };
}

zub_base::Result<void, Reply> visible(std::string_view id)
{
    RNode node = ZUB_TRY(find(id));
    auto frame = with_tree([&](TreeOps& tree) { return tree.node_frame(node); });
    if (!frame || !(frame->width > 0) || !(frame->height > 0))
        return zub_base::Err { Reply::fail(steps::quote(id) + " has no visible frame", Retry::Yes) };
    return {};
}

zub_base::Result<void, Reply> emit(std::string_view id, zub_spec::Event event)
{
    RNode node = ZUB_TRY(find(id));
    steps::queue(node, std::move(event));
    return {};
}

zub_base::Result<void, Reply> hosts_settled()
{
    if (zub_spec::capture::holds_settled())
        return {};
    Reply r = Reply::fail("waiting for a host's pending frame", Retry::Yes);
    r.fast_retry = true;
    return zub_base::Err { std::move(r) };
}

std::string format_key(std::string_view key, const std::optional<zub_script_protocol::Args>& args)
{
    auto text = zub_localization_ui::tr(key);
    if (args) {
        for (const auto& [name, value] : *args) {
            auto parsed = nlohmann::json::parse(value.text, nullptr, false);
            if (parsed.is_number())
                text = std::move(text).arg(name, parsed.get<double>());
            else if (parsed.is_string())
                text = std::move(text).arg(name, parsed.get<std::string>());
            else
                text = std::move(text).arg(name, parsed.is_discarded() ? value.text : parsed.dump());
        }
    }
    return text.format();
}

std::optional<std::array<std::uint8_t, 3>> parse_hex_color(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, 3> rgb {};
    for (std::size_t i = 0; i < 3; ++i) {
        int hi = digit(text[1 + 2 * i]), lo = digit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        rgb[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return rgb;
}

zub_spec::Modifiers parse_modifiers(const std::vector<std::string>& names)
{
    zub_spec::Modifiers m;
    for (const std::string& raw : names) {
        std::string name = zub_base::ascii::lower(raw);
        if (name == "shift")
            m.shift = true;
        else if (name == "cmd" || name == "ctrl" || name == "meta" || name == "primary")
            m.command = true;
        else if (name == "alt" || name == "option")
            m.option = true;
    }
    return m;
}

std::optional<std::uint8_t> parse_width_class(std::string_view text)
{
    static constexpr std::string_view NAMES[] = { "compact", "medium", "expanded", "large", "extra-large" };
    for (std::uint8_t i = 0; i < 5; ++i)
        if (NAMES[i] == text)
            return i;
    return std::nullopt;
}

std::optional<std::uint8_t> parse_height_class(std::string_view text)
{
    static constexpr std::string_view NAMES[] = { "compact", "medium", "expanded" };
    for (std::uint8_t i = 0; i < 3; ++i)
        if (NAMES[i] == text)
            return i;
    return std::nullopt;
}

std::optional<std::string_view> role_key(zub_spec::MenuBarRole role)
{
    static constexpr std::string_view KEYS[] = { "zub_cut",         "zub_copy",      "zub_paste",   "zub_select_all",
                                                 "zub_undo",        "zub_redo",      "zub_delete",  "zub_about",
                                                 "zub_quit",        "zub_preferences", "zub_minimize", "zub_close",
                                                 "zub_fullscreen",  "zub_new_window", "zub_check_for_updates" };
    auto index = static_cast<std::size_t>(role);
    if (index >= std::size(KEYS))
        return std::nullopt;
    return KEYS[index];
}

namespace {

void walk(const std::vector<zub_spec::MenuItem>& items, std::vector<std::string>& path,
          const std::optional<std::string>& title, const std::optional<std::string>& key,
          const std::optional<std::string>& item_id, const std::vector<PathEntry>& filter,
          std::vector<MenuAction>& out)
{
    for (const auto& entry : items) {
        if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&entry.value)) {
            path.push_back(sub->title);
            walk(sub->children, path, title, key, item_id, filter, out);
            path.pop_back();
            continue;
        }
        const auto* item = std::get_if<zub_spec::MenuItem::Item>(&entry.value);
        if (!item)
            continue;
        bool matches = false;
        if (item_id) {
            matches = item->id && *item->id == *item_id;
        } else {
            matches = (title && !item->title.empty() && item->title == *title)
                || (key && item->role && role_key(*item->role) == std::optional<std::string_view>(*key));
        }
        if (!matches)
            continue;
        if (!filter.empty()) {
            if (path.size() < filter.size())
                continue;
            std::size_t offset = path.size() - filter.size();
            bool inside = true;
            for (std::size_t i = 0; i < filter.size() && inside; ++i) {
                const std::string& t = path[offset + i];
                inside = t == filter[i].first || t == filter[i].second;
            }
            if (!inside)
                continue;
        }
        out.push_back(MenuAction { item->action, item->enabled, path });
    }
}

} // namespace

std::vector<MenuAction> find_menu_actions(const std::vector<zub_spec::MenuItem>& items,
                                          const std::optional<std::string>& title,
                                          const std::optional<std::string>& key,
                                          const std::optional<std::string>& item_id,
                                          const std::vector<PathEntry>& filter)
{
    std::vector<MenuAction> out;
    std::vector<std::string> path;
    walk(items, path, title, key, item_id, filter, out);
    return out;
}

} // namespace zub_script
