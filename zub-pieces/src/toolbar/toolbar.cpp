#include <zub_pieces/toolbar/toolbar.hpp>

#include <algorithm>
#include <memory>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::toolbar {

namespace tb = zub_core::toolbar;
using zub_spec::ToolbarItemKind;
using zub_spec::ToolbarPatch;
using zub_spec::ToolbarValue;

ToolbarEntry entry(std::string id, EntryKind kind)
{
    ToolbarEntry made;
    made.m_id = std::move(id);
    made.kind = std::move(kind);
    return made;
}

ToolbarEntry toolbar_separator(std::string id) { return entry(std::move(id), EntryKind { EntryKind::Separator {} }); }

ToolbarEntry sidebar_toggle_item(zub_core::tree::RNode host)
{
    // The title is looked up once: the toggle keeps the language it was built in.
    return toolbar_button(std::string(ZUB_ELEMENT_ID("zub::sidebar_toggle").text()),
                          zub_localization::t("zub_toggle_sidebar"))
        .icon(zub_spec::Symbol::Sidebar)
        .at(1)
        .action([host] { tb::toggle_sidebar(host); });
}

ToolbarSource into_source(ToolbarEntry one)
{
    std::vector<ToolbarEntry> list;
    list.push_back(std::move(one));
    return ToolbarSource { std::move(list) };
}

ToolbarSource into_source(std::vector<ToolbarEntry> many) { return ToolbarSource { std::move(many) }; }

ToolbarSource into_source(ToolbarSource::Derived derived) { return ToolbarSource { std::move(derived) }; }

namespace {

std::uint64_t register_action(const zub_base::SharedFunction<void()>& action)
{
    if (!action)
        return 0;
    return zub_core::menu::register_scoped_menu_action(zub_core::menu::Handler(action));
}

std::uint64_t register_value(tb::ValueCallback callback)
{
    std::uint64_t id = tb::register_toolbar_value(std::move(callback));
    return id;
}

ToolbarItem lower_one(ToolbarEntry entry, const Chrome& chrome, zub_spec::ToolbarColumn column)
{
    ToolbarItem item;
    item.id = std::move(entry.m_id);
    item.title = entry.title ? entry.title->initial() : std::string();
    if (entry.tooltip)
        item.tooltip = entry.tooltip->initial();
    item.icon = std::move(entry.m_image);
    item.column = column;
    item.placement = entry.placement;
    const std::string id = item.id;
    zub_base::SharedFunction<void()> action = entry.m_action;

    std::visit(
        [&](auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, EntryKind::Button>) {
                item.kind.value = ToolbarItemKind::Button {};
                item.action = register_action(action);
            } else if constexpr (std::is_same_v<K, EntryKind::Menu>) {
                item.kind.value = ToolbarItemKind::Menu { menus::lower_menu_scoped(std::move(kind.entries)) };
                item.action = register_action(action);
            } else if constexpr (std::is_same_v<K, EntryKind::Toggle>) {
                zub_reactive::AnyBinding<bool> binding = kind.on;
                const bool on = binding.get_untracked();
                item.kind.value = ToolbarItemKind::Toggle { on };
                item.action = register_value([binding, action](const ToolbarValue& value) {
                    const auto* toggled = std::get_if<ToolbarValue::Toggle>(&value.value);
                    if (!toggled)
                        return;
                    binding.set(toggled->on);
                    if (action)
                        action();
                });
                zub_reactive::bind_seeded(on, [binding] { return binding.get(); }, [chrome, id](bool now) {
                    tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::On { id, now } });
                });
            } else if constexpr (std::is_same_v<K, EntryKind::Checked>) {
                zub_base::SharedFunction<bool()> checked = kind.checked;
                const bool on = zub_reactive::untrack([&] { return checked(); });
                item.kind.value = ToolbarItemKind::Toggle { on };
                item.action = register_value([checked, action, chrome, id](const ToolbarValue& value) {
                    const auto* toggled = std::get_if<ToolbarValue::Toggle>(&value.value);
                    if (!toggled)
                        return;
                    const bool shown = zub_reactive::untrack([&] { return checked(); });
                    if (toggled->on != shown && action)
                        action();
                    // The control always ends up showing the command's real state.
                    const bool real = zub_reactive::untrack([&] { return checked(); });
                    tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::On { id, real } });
                });
                zub_reactive::bind_seeded(on, [checked] { return checked(); }, [chrome, id](bool now) {
                    tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::On { id, now } });
                });
            } else if constexpr (std::is_same_v<K, EntryKind::Segmented>) {
                zub_reactive::AnyBinding<std::size_t> binding = kind.selected;
                const std::size_t n = kind.segments.size();
                const std::size_t selected = n == 0 ? 0 : std::min(binding.get_untracked(), n - 1);
                std::vector<zub_spec::ToolbarSegment> segments;
                segments.reserve(n);
                for (Segment& segment : kind.segments)
                    segments.push_back(zub_spec::ToolbarSegment { segment.label.initial(), std::move(segment.image) });
                item.kind.value = ToolbarItemKind::Segmented { std::move(segments), selected };
                item.action = register_value([binding, action](const ToolbarValue& value) {
                    const auto* chosen = std::get_if<ToolbarValue::Select>(&value.value);
                    if (!chosen)
                        return;
                    binding.set(chosen->index);
                    if (action)
                        action();
                });
                zub_reactive::bind_seeded(selected, [binding] { return binding.get(); }, [chrome, id](std::size_t now) {
                    tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::Select { id, now } });
                });
            } else if constexpr (std::is_same_v<K, EntryKind::Label>) {
                item.kind.value = ToolbarItemKind::Label {};
            } else {
                item.kind.value = ToolbarItemKind::Space {};
            }
        },
        entry.kind.value);

    if (entry.m_enabled.is_dynamic()) {
        zub_base::SharedFunction<bool()> enabled = entry.m_enabled.callback();
        const bool now = zub_reactive::untrack([&] { return enabled(); });
        item.enabled = now;
        zub_reactive::bind_seeded(now, [enabled] { return enabled(); }, [chrome, id](bool value) {
            tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::Enabled { id, value } });
        });
    } else {
        item.enabled = entry.m_enabled.get_untracked();
    }
    return item;
}

using Labels = std::vector<std::pair<std::string, std::optional<std::string>>>;

} // namespace

std::vector<ToolbarItem> lower(std::vector<ToolbarEntry> entries, Chrome chrome, zub_spec::ToolbarColumn column)
{
    std::vector<ToolbarItem> items;
    items.reserve(entries.size());
    for (ToolbarEntry& one : entries)
        items.push_back(lower_one(std::move(one), chrome, column));
    return items;
}

void contribute(Chrome chrome, ToolbarSource source)
{
    tb::PageGate gate = tb::current_page_gate();
    const zub_spec::ToolbarColumn column = tb::current_page_column();
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    std::uint64_t token = 0;

    if (auto* fixed = std::get_if<std::vector<ToolbarEntry>>(&source.value)) {
        std::vector<std::pair<std::optional<sources::TextSource>, std::optional<sources::TextSource>>> texts;
        bool computed = false;
        for (const ToolbarEntry& one : *fixed) {
            texts.emplace_back(one.title, one.tooltip);
            computed = computed || (one.title && one.title->is_dynamic()) || (one.tooltip && one.tooltip->is_dynamic());
        }
        token = tb::register_contribution_gated(chrome, lower(std::move(*fixed), chrome, column), gate);
        if (computed) {
            auto read = [texts](bool tracked) {
                Labels labels;
                for (const auto& [title, tooltip] : texts) {
                    std::string t = title ? (tracked ? title->resolve() : title->initial()) : std::string();
                    std::optional<std::string> tip;
                    if (tooltip)
                        tip = tracked ? tooltip->resolve() : tooltip->initial();
                    labels.emplace_back(std::move(t), std::move(tip));
                }
                return labels;
            };
            zub_reactive::bind_seeded(read(false), [read] { return read(true); },
                                      [token](Labels labels) { tb::relabel_contribution(token, labels); });
        }
    } else {
        ToolbarSource::Derived derive = std::get<ToolbarSource::Derived>(source.value);
        token = tb::register_contribution_gated(chrome, {}, gate);
        zub_reactive::Scope host = scope.create_child();
        host.enter([&] {
            auto run_scope = std::make_shared<zub_reactive::Scope>();
            zub_reactive::create_reaction(
                [derive, chrome, column, token, run_scope, host] {
                    static_cast<void>(zub_localization::locale().get());
                    zub_reactive::Scope next = host.create_child();
                    std::vector<ToolbarItem> items
                        = next.enter([&] { return lower(derive ? derive() : std::vector<ToolbarEntry> {}, chrome, column); });
                    if (run_scope->is_alive())
                        run_scope->dispose();
                    *run_scope = next;
                    zub_reactive::untrack([&] { tb::update_contribution(token, std::move(items)); });
                },
                zub_reactive::EFFECT_CLASS);
        });
    }

    if (gate) {
        zub_reactive::create_reaction(
            [gate] {
                static_cast<void>(gate());
                zub_reactive::untrack([] { tb::chrome_changed(); });
            },
            zub_reactive::EFFECT_CLASS);
    }
    scope.on_cleanup([token] { tb::unregister_contribution(token); });
}

} // namespace zub_pieces::toolbar
