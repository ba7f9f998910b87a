#include <zub_pieces/tabs/window_tabs.hpp>

#include <algorithm>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/nav/host.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::tabs {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_core::windows::WindowHandle;

std::string window_tab_group(std::uint64_t host) { return "zub.documents." + std::to_string(host); }

namespace {

template <class K>
void move_home(const MountedTab<K>& tab)
{
    with_tree([&](TreeOps& t) { t.reparent(tab.content, tab.home_parent); });
}

} // namespace

template <class K>
RNode MountTab<K>::build(BuildCx& cx) &&
{
    const RNode home_window = zub_core::toolbar::current_page_window();
    zub_core::toolbar::DocumentWindow document_window = zub_core::toolbar::DocumentWindow::create(home_window);
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    scope.provide(document_window);

    nav::PageActive active([native = m_native, selected = m_tabs.selected, id = m_id] {
        return (native && native()) || selected.get() == std::optional<K>(id);
    });
    RNode content = nav::with_document_active(active, cx.parent, zub_core::toolbar::PageGate(active), home_window,
                                              std::move(m_content), cx);
    m_mounted->push_back(MountedTab<K> { m_id, scope, content, cx.parent, home_window, document_window, std::nullopt });
    m_revision.update([](std::uint64_t& revision) { ++revision; });

    scope.on_cleanup([mounted = m_mounted, id = m_id] {
        auto it
            = std::find_if(mounted->begin(), mounted->end(), [&](const MountedTab<K>& tab) { return tab.id == id; });
        if (it == mounted->end())
            return;
        MountedTab<K> tab = std::move(*it);
        mounted->erase(it);
        zub_core::tree::try_with_tree([&](TreeOps& t) { t.reparent(tab.content, tab.home_parent); });
        if (tab.window)
            tab.window->close();
    });
    return content;
}

RNode MoveTab::build(BuildCx& cx) &&
{
    const bool moved = with_tree([&](TreeOps& t) { return t.reparent(m_node, cx.parent); });
    if (moved)
        return m_node;
    return cx.layout_only(std::make_shared<zub_core::layout::PassThrough>(), zub_core::layout::Flex {}, false);
}

namespace {

template <class K>
struct Installation {
    explicit Installation(WindowTabsSetup<K> s) : setup(std::move(s)) { }

    WindowTabsSetup<K> setup;
    std::string group;
    bool alive = true;
    std::vector<K> last_grouped;
    std::optional<K> last_selected;
    std::optional<WindowHandle> host_window;

    std::vector<std::pair<K, WindowHandle>> windowed() const
    {
        std::vector<std::pair<K, WindowHandle>> out;
        for (const MountedTab<K>& tab : *setup.mounted)
            if (tab.window)
                out.emplace_back(tab.id, *tab.window);
        return out;
    }

    // The native order copied into the tab set.
    void sync_order()
    {
        if (!alive || !setup.native || !setup.native())
            return;
        auto tabs = windowed();
        std::vector<K> copy = setup.tabs.tabs.get_untracked();
        for (const auto& [id, window] : tabs) {
            std::vector<K> group_ids;
            for (zub_spec::NodeId node : window.tab_order()) {
                for (const auto& [other, w] : tabs)
                    if (w.root().id() == node)
                        group_ids.push_back(other);
            }
            std::vector<std::size_t> slots;
            for (std::size_t i = 0; i < copy.size(); ++i)
                if (std::find(group_ids.begin(), group_ids.end(), copy[i]) != group_ids.end())
                    slots.push_back(i);
            for (std::size_t k = 0; k < slots.size() && k < group_ids.size(); ++k)
                copy[slots[k]] = group_ids[k];
        }
        if (copy == setup.tabs.tabs.get_untracked())
            return;
        last_grouped = copy;
        zub_reactive::batch([&] {
            for (std::size_t i = 0; i < copy.size(); ++i)
                setup.tabs.move_to(copy[i], i);
        });
    }
};

template <class K>
struct BindingValue {
    std::uint64_t revision = 0;
    bool native = false;
    std::vector<std::pair<K, std::string>> titles;
    std::optional<K> selected;
    friend bool operator==(const BindingValue&, const BindingValue&) = default;
};

template <class K>
void apply_native(const std::shared_ptr<Installation<K>>& in, const BindingValue<K>& value)
{
    WindowTabsSetup<K>& s = in->setup;
    auto before = in->windowed();
    std::vector<zub_spec::NodeId> anchor_order;
    if (!before.empty()) {
        auto anchor = before.front();
        for (const auto& entry : before) {
            if (value.selected && entry.first == *value.selected) {
                anchor = entry;
                break;
            }
            if (in->last_selected && entry.first == *in->last_selected)
                anchor = entry;
        }
        anchor_order = anchor.second.tab_order();
        if (anchor_order.empty())
            anchor_order.push_back(anchor.second.root().id());
    }

    bool opened = false;
    for (const auto& [id, title] : value.titles) {
        auto it = std::find_if(s.mounted->begin(), s.mounted->end(),
                               [&](const MountedTab<K>& tab) { return tab.id == id && !tab.window; });
        if (it == s.mounted->end())
            continue;
        double width = 1000;
        double height = 740;
        if (in->host_window) {
            if (auto frame = in->host_window->frame()) {
                width = frame->width;
                height = frame->height;
            }
        }
        zub_spec::WindowOptions options;
        options.title = title;
        options.key = in->group + ":" + tab_text(id);
        options.width = width;
        options.height = height;
        options.tabbing = zub_spec::WindowTabbing { zub_spec::WindowTabbing::Group { in->group } };
        const RNode content = it->content;
        WindowHandle window = zub_core::windows::open_window(std::move(options), [content] { return AnyPiece(MoveTab(content)); });
        std::weak_ptr<Installation<K>> weak = in;
        window.on_close([weak] {
            if (auto live = weak.lock())
                live->sync_order();
        });
        window.on_close_request([weak, id = id] {
            auto live = weak.lock();
            if (!live || !live->alive)
                return;
            live->sync_order();
            if (live->setup.on_close)
                live->setup.on_close(id);
            else
                live->setup.tabs.close(id);
        });
        window.on_focus([weak, id = id] {
            auto live = weak.lock();
            if (!live || !live->alive || !live->setup.native || !live->setup.native())
                return;
            live->sync_order();
            if (!live->setup.tabs.contains(id))
                return;
            live->last_selected = id;
            if (live->setup.tabs.contains(id))
                live->setup.tabs.selected.set(id);
        });
        zub_core::tree::pump_events();
        // The list may have changed meanwhile: find the entry again.
        for (MountedTab<K>& tab : *s.mounted) {
            if (tab.id != id || tab.window)
                continue;
            window.set_content_scope(tab.scope);
            tab.document_window.set(window.root());
            tab.window = window;
            break;
        }
        opened = true;
    }

    std::vector<std::pair<K, WindowHandle>> ordered;
    for (const auto& [id, title] : value.titles) {
        for (const MountedTab<K>& tab : *s.mounted) {
            if (tab.id == id && tab.window) {
                tab.window->set_title(title);
                ordered.emplace_back(id, *tab.window);
                break;
            }
        }
    }
    std::vector<K> ordered_ids;
    for (const auto& entry : ordered)
        ordered_ids.push_back(entry.first);

    if (opened) {
        std::vector<WindowHandle> group;
        for (const auto& [id, window] : ordered) {
            const bool existed = std::any_of(before.begin(), before.end(), [&](const auto& b) { return b.second == window; });
            const bool in_anchor = std::find(anchor_order.begin(), anchor_order.end(), window.root().id()) != anchor_order.end();
            if (!existed || in_anchor)
                group.push_back(window);
        }
        zub_core::windows::group_windows(group);
        in->last_grouped = ordered_ids;
    } else if (ordered_ids != in->last_grouped) {
        std::vector<zub_spec::NodeId> seen;
        for (const auto& [id, window] : ordered) {
            if (std::find(seen.begin(), seen.end(), window.root().id()) != seen.end())
                continue;
            std::vector<zub_spec::NodeId> order = window.tab_order();
            if (order.empty())
                order.push_back(window.root().id());
            seen.insert(seen.end(), order.begin(), order.end());
            std::vector<WindowHandle> group;
            for (const auto& entry : ordered)
                if (std::find(order.begin(), order.end(), entry.second.root().id()) != order.end())
                    group.push_back(entry.second);
            if (group.size() >= 2)
                zub_core::windows::group_windows(group);
        }
        in->last_grouped = ordered_ids;
    }

    if (in->host_window)
        in->host_window->set_visible(ordered.empty() && !s.keep_host_hidden);

    if (!opened && value.selected == in->last_selected)
        return;
    in->last_selected = value.selected;
    if (!value.selected)
        return;
    for (const auto& [id, window] : ordered)
        if (id == *value.selected)
            window.focus();
}

template <class K>
void apply_composed(const std::shared_ptr<Installation<K>>& in)
{
    WindowTabsSetup<K>& s = in->setup;
    std::vector<WindowHandle> closing;
    for (MountedTab<K>& tab : *s.mounted) {
        if (!tab.window)
            continue;
        closing.push_back(*tab.window);
        tab.window.reset();
        tab.document_window.set(tab.home_window);
        move_home(tab);
    }
    for (const WindowHandle& window : closing)
        window.close();
    in->last_grouped.clear();
    in->last_selected.reset();
    if (in->host_window)
        in->host_window->set_visible(!(s.keep_host_hidden && s.tabs.tabs.get_untracked().empty()));
}

} // namespace

template <class K>
void install_window_tabs(WindowTabsSetup<K> setup)
{
    auto in = std::make_shared<Installation<K>>(std::move(setup));
    in->group = window_tab_group(in->setup.host);
    if (in->setup.on_new)
        zub_core::windows::register_tab_new(in->group, in->setup.on_new);
    in->host_window = zub_core::windows::current_window();
    zub_reactive::Scope::current().on_cleanup([in] { in->alive = false; });

    zub_reactive::bind(
        [in] {
            const WindowTabsSetup<K>& s = in->setup;
            BindingValue<K> value;
            value.revision = s.revision.get();
            value.native = s.native && s.native();
            for (const K& id : s.tabs.ids())
                value.titles.emplace_back(id, s.title ? s.title(id) : nav::Route<K>::title(id));
            value.selected = s.tabs.selected_id();
            return value;
        },
        [in](BindingValue<K> value) {
            if (value.native)
                apply_native(in, value);
            else
                apply_composed(in);
        });
}

template class MountTab<std::string>;
template class MountTab<std::uint64_t>;
template void install_window_tabs(WindowTabsSetup<std::string>);
template void install_window_tabs(WindowTabsSetup<std::uint64_t>);

} // namespace zub_pieces::tabs
