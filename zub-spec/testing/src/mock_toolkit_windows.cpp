// The recording toolkit's windows, menus, toolbars, dialogs and URLs.

#include <zub_spec/testing/mock_toolkit.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace zub_spec::testing {

// ---- Windows

MockView* MockToolkit::live_window(const Handle& root)
{
    auto* v = dynamic_cast<MockView*>(root.get());
    if (!v || !v->window || v->window->closed)
        return nullptr;
    return v;
}

Handle MockToolkit::open_window(NodeId root, const WindowOptions& options, bool auxiliary)
{
    Handle handle = std::make_shared<MockView>();
    auto& v = view(handle);
    v.id = m_next_id++;
    v.kind = "zub.window";
    v.node = root;
    WindowRecord w;
    w.options = options;
    w.auxiliary = auxiliary || options.auxiliary;
    w.title = options.title;
    double x = 0, y = 0;
    if (const auto* at = std::get_if<WindowPosition::At>(&options.position.value)) {
        x = at->x;
        y = at->y;
    } else if (std::holds_alternative<WindowPosition::Centered>(options.position.value) || w.auxiliary) {
        const auto& screen = m_monitors.empty() ? zub_geometry::Rect {} : m_monitors.front().frame;
        x = screen.x + (screen.width - options.width) / 2;
        y = screen.y + (screen.height - options.height) / 2;
    }
    w.frame = { x, y, options.width, options.height };
    v.window = std::move(w);
    m_views.push_back(handle);
    record("open_window", &handle, root, options.title);
    if (!options.hidden)
        m_window_order.push_back(handle);
    return handle;
}

void MockToolkit::apply_window(const Handle& root, const WindowSetting& setting)
{
    record("apply_window", &root, NodeId::none(), fmt::format("setting {}", setting.value.index()));
    auto* v = live_window(root);
    if (!v)
        return;
    v->window->settings.push_back(setting);
    if (const auto* show = std::get_if<WindowSetting::ShowState>(&setting.value);
        show && show->state != v->window->state) {
        v->window->state = show->state;
        later(v->node, events::WindowStateChanged { show->state });
    }
}

void MockToolkit::close_window(const Handle& root)
{
    record("close_window", &root);
    if (auto* v = live_window(root))
        v->window->closed = true;
}

void MockToolkit::focus_window(const Handle& root)
{
    record("focus_window", &root);
    if (!live_window(root))
        return;
    std::erase_if(m_window_order, [&](const std::weak_ptr<NativeView>& w) { return w.lock() == root; });
    m_window_order.push_back(root);
}

std::optional<zub_geometry::Rect> MockToolkit::window_frame(const Handle& root)
{
    record("window_frame", &root);
    auto* v = live_window(root);
    if (!v)
        return std::nullopt;
    return v->window->frame;
}

void MockToolkit::fit_window(const Handle& root, double width, double height)
{
    record("fit_window", &root, NodeId::none(), fmt::format("{} x {}", width, height));
    if (auto* v = live_window(root)) {
        v->window->frame.width = width;
        v->window->frame.height = height;
    }
}

void MockToolkit::set_window_title(const Handle& root, std::string_view title)
{
    record("set_window_title", &root, NodeId::none(), std::string(title));
    if (auto* v = live_window(root))
        v->window->title = std::string(title);
}

void MockToolkit::group_windows(const std::vector<Handle>& roots)
{
    record("group_windows", nullptr, NodeId::none(), fmt::format("{} windows", roots.size()));
    std::vector<Handle> group;
    for (const auto& r : roots) {
        if (!live_window(r))
            continue;
        for (auto& g : m_groups)
            std::erase(g, r);
        group.push_back(r);
    }
    std::erase_if(m_groups, [](const std::vector<Handle>& g) { return g.size() < 2; });
    if (group.size() >= 2)
        m_groups.push_back(std::move(group));
}

std::vector<Handle> MockToolkit::window_tab_order(const Handle& root)
{
    record("window_tab_order", &root);
    if (!live_window(root))
        return {};
    for (const auto& g : m_groups) {
        if (std::find(g.begin(), g.end(), root) != g.end())
            return g;
    }
    return { root };
}

std::vector<Monitor> MockToolkit::monitors()
{
    record("monitors", nullptr);
    return m_monitors;
}

bool MockToolkit::native_window_tabs()
{
    record("native_window_tabs", nullptr);
    return m_caps[static_cast<std::size_t>(Cap::WindowTabbing)] == Support::Native;
}

bool MockToolkit::native_document_tabs()
{
    record("native_document_tabs", nullptr);
    return false;
}

void MockToolkit::quit_app()
{
    record("quit_app", nullptr);
    m_quit = true;
}

void MockToolkit::set_keep_running(bool keep_running)
{
    record("set_keep_running", nullptr, NodeId::none(), keep_running ? "true" : "false");
    m_keep_running = keep_running;
}

bool MockToolkit::ui_idle()
{
    record("ui_idle", nullptr);
    return m_ui_idle;
}

// ---- Menus, toolbars, status items and the dock

void MockToolkit::set_app_menu(const std::vector<MenuItem>& menu_bar)
{
    record("set_app_menu", nullptr, NodeId::none(), fmt::format("{} entries", menu_bar.size()));
    m_app_menu = menu_bar;
}

void MockToolkit::set_dock_menu(const std::vector<MenuItem>& items)
{
    record("set_dock_menu", nullptr, NodeId::none(), fmt::format("{} entries", items.size()));
    m_dock_menu = items;
}

void MockToolkit::edit_toolbar(const Handle& root, const std::vector<ToolbarOp>& ops)
{
    record("edit_toolbar", &root, NodeId::none(), fmt::format("{} edits", ops.size()));
    auto* v = live_window(root);
    if (!v)
        return;
    v->window->has_toolbar = true;
    for (const auto& op : ops)
        v->window->toolbar.apply(op);
}

void MockToolkit::update_toolbar(const Handle& root, const ToolbarPatch& patch)
{
    record("update_toolbar", &root, NodeId::none(), patch.id());
    if (auto* v = live_window(root))
        v->window->toolbar.patch(patch);
}

void MockToolkit::set_status_items(const std::vector<StatusItemSpec>& items)
{
    record("set_status_items", nullptr, NodeId::none(), fmt::format("{} items", items.size()));
    m_status_items = items;
}

void MockToolkit::set_app_progress(ProgressState state, double value)
{
    record("set_app_progress", nullptr);
    if (state == ProgressState::Cleared)
        m_progress.reset();
    else
        m_progress = std::pair { state, clamp_progress(value) };
}

void MockToolkit::set_app_badge(const Badge& badge)
{
    record("set_app_badge", nullptr, NodeId::none(), badge.shown_text().value_or(""));
    m_badge = badge;
}

void MockToolkit::set_dock_visible(bool visible)
{
    record("set_dock_visible", nullptr, NodeId::none(), visible ? "true" : "false");
    m_dock_visible = visible;
}

void MockToolkit::set_launcher_shortcuts(const std::vector<LauncherShortcut>& shortcuts)
{
    record("set_launcher_shortcuts", nullptr);
    m_launcher = shortcuts;
}

void MockToolkit::set_undo_state(const UndoState& state)
{
    record("set_undo_state", nullptr);
    m_undo = state;
}

void MockToolkit::set_edit_state(EditState state)
{
    record("set_edit_state", nullptr, NodeId::none(), std::to_string(state.bits));
    m_edit = state;
}

// ---- Dialogs, sharing and URLs

void MockToolkit::present(std::uint64_t presentation, const PresentSpec& spec)
{
    record("present", nullptr, NodeId::none(), std::to_string(presentation));
    if (!key_window()) {
        later(NodeId::none(), events::Presented { PresentResult::cancelled(), presentation });
        return;
    }
    m_showing.insert_or_assign(presentation, spec);
}

void MockToolkit::present_over(const Handle& view, std::uint64_t presentation, const PresentSpec& spec)
{
    record("present_over", &view, NodeId::none(), std::to_string(presentation));
    m_showing.insert_or_assign(presentation, spec);
}

void MockToolkit::dismiss(std::uint64_t presentation)
{
    record("dismiss", nullptr, NodeId::none(), std::to_string(presentation));
    m_showing.erase(presentation);
}

bool MockToolkit::share(const ShareSpec& spec)
{
    record("share", nullptr, NodeId::none(), spec.url);
    m_last_share = spec;
    return key_window().has_value() && spec.url.find("://") != std::string::npos;
}

bool MockToolkit::share_support()
{
    record("share_support", nullptr);
    return m_share_support;
}

void MockToolkit::open_url(std::string_view url)
{
    record("open_url", nullptr, NodeId::none(), std::string(url));
    if (url.find("://") != std::string_view::npos)
        m_opened_urls.emplace_back(url);
}

std::vector<Application> MockToolkit::application_handlers(std::string_view url)
{
    record("application_handlers", nullptr, NodeId::none(), std::string(url));
    return sorted_for_display(m_handlers);
}

void MockToolkit::open_url_with_application(std::string_view url, std::string_view application,
                                            OpenUrlCompletion completion)
{
    record("open_url_with_application", nullptr, NodeId::none(), fmt::format("{} {}", url, application));
    bool known
        = std::any_of(m_handlers.begin(), m_handlers.end(), [&](const Application& a) { return a.id == application; });
    bool parses = url.find("://") != std::string_view::npos;
    std::string detail(known ? url : application);
    if (known && parses)
        m_opened_urls.emplace_back(url);
    m_pending.emplace_back([completion = std::move(completion), known, parses, detail]() mutable {
        if (!parses)
            completion(zub_base::Err { ApplicationError { ApplicationError::Kind::BadAddress, detail } });
        else if (!known)
            completion(zub_base::Err { ApplicationError { ApplicationError::Kind::NotFound, detail } });
        else
            completion({});
    });
}

bool MockToolkit::supports_lifecycle(Lifecycle phase)
{
    record("supports_lifecycle", nullptr, NodeId::none(), std::string(debug_text(phase)));
    return std::find(m_unsupported_phases.begin(), m_unsupported_phases.end(), phase) == m_unsupported_phases.end();
}

} // namespace zub_spec::testing
