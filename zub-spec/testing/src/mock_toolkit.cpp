#include <zub_spec/testing/mock_toolkit.hpp>
#include <zub_spec/sidetable.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <zub_base/panic.hpp>
#include <zub_base/quote.hpp>
#include <zub_base/utf8.hpp>

namespace zub_spec::testing {

namespace {

std::string kind_and_type(std::string_view kind, const std::any& value)
{
    return fmt::format("{} {}", kind, value.has_value() ? value.type().name() : "empty");
}

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Keeps the native reading in step with what a real control would show.
void reflect_props(NativeReading& r, const std::any& props)
{
    using namespace zub_spec::props;
    if (const auto* p = std::any_cast<LabelProps>(&props)) {
        r.text = p->text;
    } else if (const auto* p = std::any_cast<ButtonProps>(&props)) {
        r.text = p->title;
        r.enabled = p->enabled;
        r.checked = p->selected;
    } else if (const auto* p = std::any_cast<ToggleProps>(&props)) {
        r.checked = p->on;
        r.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<SliderProps>(&props)) {
        r.number = p->value;
        r.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<TextFieldProps>(&props)) {
        r.text = p->text;
        r.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<TextAreaProps>(&props)) {
        r.text = p->text;
    } else if (const auto* p = std::any_cast<ProgressProps>(&props)) {
        r.number = p->value;
    } else if (const auto* p = std::any_cast<PickerProps>(&props)) {
        r.number = static_cast<double>(p->selected);
        r.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<ListItemProps>(&props)) {
        r.text = p->title;
        r.checked = p->selected;
    }
}

void reflect_patch(NativeReading& r, const std::any& patch)
{
    using namespace zub_spec::props;
    if (const auto* p = std::any_cast<LabelPatch>(&patch)) {
        if (const auto* t = std::get_if<LabelPatch::Text>(&p->value))
            r.text = t->text;
        else if (const auto* runs = std::get_if<LabelPatch::Runs>(&p->value))
            r.text = runs->text;
    } else if (const auto* p = std::any_cast<ButtonPatch>(&patch)) {
        std::visit(Overload {
                       [&](const ButtonPatch::Title& t) { r.text = t.title; },
                       [&](const ButtonPatch::Content& c) { r.text = c.content.title; },
                       [&](const ButtonPatch::Enabled& e) { r.enabled = e.enabled; },
                       [&](const ButtonPatch::Selected& s) { r.checked = s.selected; },
                       [](const ButtonPatch::Style&) {},
                   },
                   p->value);
    } else if (const auto* p = std::any_cast<TogglePatch>(&patch)) {
        std::visit(Overload {
                       [&](const TogglePatch::On& on) { r.checked = on.on; },
                       [&](const TogglePatch::Enabled& e) { r.enabled = e.enabled; },
                   },
                   p->value);
    } else if (const auto* p = std::any_cast<SliderPatch>(&patch)) {
        std::visit(Overload {
                       [&](const SliderPatch::Value& v) {
                           if (SliderPatch::moves(r.number.value_or(0), v.value))
                               r.number = v.value;
                       },
                       [&](const SliderPatch::Enabled& e) { r.enabled = e.enabled; },
                   },
                   p->value);
    } else if (const auto* p = std::any_cast<TextFieldPatch>(&patch)) {
        if (const auto* t = std::get_if<TextFieldPatch::Text>(&p->value)) {
            if (TextFieldPatch::replaces(*t, r.text.value_or("")))
                r.text = t->text;
        } else if (const auto* e = std::get_if<TextFieldPatch::Enabled>(&p->value)) {
            r.enabled = e->enabled;
        }
    } else if (const auto* p = std::any_cast<TextAreaPatch>(&patch)) {
        if (const auto* t = std::get_if<TextAreaPatch::Text>(&p->value))
            r.text = t->text;
    } else if (const auto* p = std::any_cast<ProgressPatch>(&patch)) {
        if (std::holds_alternative<ProgressPatch::Indeterminate>(p->value))
            r.number.reset();
        else if (const auto* v = std::get_if<ProgressPatch::Value>(&p->value);
                 v && (!r.number || ProgressPatch::moves(*r.number, v->value)))
            r.number = v->value;
    } else if (const auto* p = std::any_cast<PickerPatch>(&patch)) {
        if (const auto* sel = std::get_if<PickerPatch::Selected>(&p->value))
            r.number = static_cast<double>(sel->index);
        else if (const auto* e = std::get_if<PickerPatch::Enabled>(&p->value))
            r.enabled = e->enabled;
    }
}

bool record_type_fits(const std::type_info* expected, const std::any& record)
{
    return expected != nullptr && record.has_value() && record.type() == *expected;
}

} // namespace

MockToolkit::MockToolkit()
{
    for (std::size_t i = 0; i < CAP_COUNT; ++i)
        m_caps[i] = full_desktop_support(static_cast<Cap>(i));
    m_monitors.push_back(Monitor { "1", "Mock Display", { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, 2, true });
    m_encode_formats = { ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Gif };
}

MockToolkit::~MockToolkit() = default;

MockView& MockToolkit::view(const Handle& handle)
{
    auto* v = dynamic_cast<MockView*>(handle.get());
    if (!v)
        zub_base::panic("a handle that the recording toolkit did not make");
    return *v;
}

void MockToolkit::record(std::string op, const Handle* view, NodeId node, std::string detail)
{
    std::uint64_t id = 0;
    if (view && *view) {
        if (auto* v = dynamic_cast<MockView*>(view->get()))
            id = v->id;
    }
    m_calls.push_back({ std::move(op), id, node, std::move(detail) });
}

std::vector<Call> MockToolkit::calls_named(std::string_view op) const
{
    std::vector<Call> out;
    for (const auto& c : m_calls) {
        if (c.op == op)
            out.push_back(c);
    }
    return out;
}

std::size_t MockToolkit::count(std::string_view op) const
{
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.op == op; }));
}

std::optional<Handle> MockToolkit::view_of(NodeId node) const
{
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        const auto& v = view(*it);
        if (v.node == node && !v.released)
            return *it;
    }
    return std::nullopt;
}

std::vector<Handle> MockToolkit::windows() const
{
    std::vector<Handle> out;
    for (const auto& h : m_views) {
        if (view(h).window)
            out.push_back(h);
    }
    return out;
}

void MockToolkit::set_capability(Cap cap, Support support) { m_caps[static_cast<std::size_t>(cap)] = support; }

void MockToolkit::set_natural_size(std::string_view kind, zub_geometry::Size size)
{
    m_natural_sizes.insert_or_assign(std::string(kind), size);
}

void MockToolkit::set_measure(std::function<zub_geometry::Size(const MockView&, Proposal)> measure)
{
    m_measure = std::move(measure);
}

void MockToolkit::set_baseline(std::function<std::optional<double>(const MockView&, double, double)> baseline)
{
    m_baseline = std::move(baseline);
}

void MockToolkit::set_text_metrics(std::function<TextMetrics(std::string_view, const TextFont&)> metrics)
{
    m_text_metrics = std::move(metrics);
}

void MockToolkit::emit(NodeId node, Event event)
{
    if (m_sink)
        m_sink(node, std::move(event));
}

void MockToolkit::later(NodeId node, Event event)
{
    if (m_answer_at_once) {
        emit(node, std::move(event));
        return;
    }
    m_pending.emplace_back([this, node, event = std::move(event)]() mutable { emit(node, std::move(event)); });
}

std::size_t MockToolkit::deliver_pending()
{
    std::size_t delivered = 0;
    while (!m_pending.empty()) {
        auto job = std::move(m_pending.front());
        m_pending.pop_front();
        job();
        ++delivered;
    }
    return delivered;
}

bool MockToolkit::answer(std::uint64_t presentation, PresentResult result)
{
    if (m_showing.erase(presentation) == 0)
        return false;
    later(NodeId::none(), events::Presented { std::move(result), presentation });
    return true;
}

const PresentSpec* MockToolkit::showing(std::uint64_t presentation) const
{
    auto it = m_showing.find(presentation);
    return it == m_showing.end() ? nullptr : &it->second;
}

void MockToolkit::tick_frames(double timestamp)
{
    for (const auto& h : m_views) {
        auto& callbacks = view(h).frame_callbacks;
        std::vector<FrameCallback> keep;
        for (auto& cb : callbacks) {
            if (cb(timestamp))
                keep.push_back(std::move(cb));
        }
        callbacks = std::move(keep);
    }
}

std::optional<Handle> MockToolkit::key_window() const
{
    for (auto it = m_window_order.rbegin(); it != m_window_order.rend(); ++it) {
        if (auto h = it->lock(); h && !view(h).window->closed)
            return h;
    }
    return std::nullopt;
}

// ---- Realisation, update and lifetime

Handle MockToolkit::realize(std::string_view kind, const std::any& props, NodeId node)
{
    record("realize", nullptr, node, kind_and_type(kind, props));
    Handle handle;
    auto builtin = builtin_from_key(kind);
    const Renderer* renderer = builtin ? nullptr : m_registry.get(kind);
    if (renderer && renderer->make) {
        handle = renderer->make(*this, props, node);
        if (!dynamic_cast<MockView*>(handle.get()))
            zub_base::panic("a renderer for the recording toolkit must make its views with MockToolkit::make_view");
        view(handle).from_renderer = true;
    } else {
        handle = std::make_shared<MockView>();
        if (!builtin) {
            placeholder::report(kind, BACKEND_NAME);
            view(handle).placeholder = true;
        } else if (const auto* expected = props::props_type(*builtin);
                   expected && !record_type_fits(expected, props)) {
            // A record of the wrong type: the kind shows a placeholder, as `props_of` reports.
            placeholder::report(kind, BACKEND_NAME);
            view(handle).placeholder = true;
        }
    }
    auto& v = view(handle);
    v.id = m_next_id++;
    v.kind = std::string(kind);
    v.node = node;
    v.props = props;
    if (!v.placeholder && !v.from_renderer)
        reflect_props(v.reading, props);
    if (const auto* nav = std::any_cast<props::NavProps>(&props); nav && builtin == Builtin::Nav)
        v.hosted_search = nav->search;
    m_views.push_back(handle);
    m_calls.back().view = v.id;
    return handle;
}

void MockToolkit::update(const Handle& handle, std::string_view kind, const std::any& patch, const AnimSpec* animation)
{
    record("update", &handle, NodeId::none(), kind_and_type(kind, patch));
    auto& v = view(handle);
    if (auto builtin = builtin_from_key(kind)) {
        // A navigation node also takes the patches of the search field it hosts.
        if (const auto* search = std::any_cast<props::SearchPatch>(&patch); search && *builtin == Builtin::Nav) {
            if (std::holds_alternative<props::SearchPatch::Focus>(search->value))
                ++v.search_focus_requests;
            if (v.hosted_search)
                search->apply_to(*v.hosted_search);
            v.patches.push_back(patch);
            return;
        }
        if (!record_type_fits(props::patch_type(*builtin), patch)) {
            ++v.ignored_patches;
            return;
        }
    } else if (const Renderer* renderer = m_registry.get(kind); renderer && renderer->update) {
        renderer->update(*this, handle, patch);
    }
    if (!v.from_renderer)
        reflect_patch(v.reading, patch);
    v.patches.push_back(patch);
    if (animation)
        ++v.animated_updates;
}

void MockToolkit::insert(const Handle& parent, const Handle& child, std::size_t index)
{
    record("insert", &child, NodeId::none(), fmt::format("into {} at {}", view(parent).id, index));
    auto& p = view(parent);
    auto& c = view(child);
    if (c.parent)
        std::erase(c.parent->children, child);
    c.parent = &p;
    p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(std::min(index, p.children.size())), child);
}

void MockToolkit::move_child(const Handle& parent, const Handle& child, std::size_t index)
{
    record("move_child", &child, NodeId::none(), fmt::format("in {} to {}", view(parent).id, index));
    // Moving each named child to the end gives the final order when the
    // engine names every native child in that order.
    auto& p = view(parent);
    if (std::find(p.children.begin(), p.children.end(), child) == p.children.end())
        return;
    std::erase(p.children, child);
    p.children.push_back(child);
}

void MockToolkit::remove(const Handle& parent, const Handle& child)
{
    record("remove", &child, NodeId::none(), fmt::format("from {}", view(parent).id));
    auto& p = view(parent);
    std::erase(p.children, child);
    auto& c = view(child);
    if (c.parent == &p)
        c.parent = nullptr;
}

void MockToolkit::release(const Handle& handle)
{
    record("release", &handle);
    auto& v = view(handle);
    v.released = true;
    v.children.clear();
    v.frame_callbacks.clear();
    v.drag_source = nullptr;
    v.context_menu_fn = nullptr;
    v.button_menu = nullptr;
    v.list_source.reset();
    v.tree_source.reset();
    // Side tables are keyed by the native object's address, as a backend keys them.
    sidetable::sweep(reinterpret_cast<sidetable::NativeHandle>(handle.get()));
}

void MockToolkit::release_piece(std::string_view kind, const Handle& handle)
{
    record("release_piece", &handle, NodeId::none(), std::string(kind));
    m_registry.release(kind, *this, handle);
    view(handle).released = true;
}

Handle MockToolkit::adopt(void* native_view)
{
    if (!native_view)
        zub_base::panic("adopt: the native view does not exist");
    Handle handle = std::make_shared<MockView>();
    auto& v = view(handle);
    v.id = m_next_id++;
    v.adopted = native_view;
    m_views.push_back(handle);
    record("adopt", &handle);
    return handle;
}

// ---- Measurement, frames and layout hooks

zub_geometry::Size MockToolkit::measure(const Handle& handle, std::string_view kind, Proposal proposal)
{
    record("measure", &handle, NodeId::none(), std::string(kind));
    auto& v = view(handle);
    if (m_measure)
        return m_measure(v, proposal);
    if (auto it = m_natural_sizes.find(kind); it != m_natural_sizes.end())
        return it->second;
    if (!builtin_from_key(kind)) {
        if (const Renderer* renderer = m_registry.get(kind); renderer && renderer->measure)
            return renderer->measure(*this, handle, proposal);
    }
    return {};
}

std::optional<double> MockToolkit::first_baseline(const Handle& handle, std::string_view kind, double width,
                                                  double height)
{
    record("first_baseline", &handle, NodeId::none(), std::string(kind));
    if (!kind_has_baseline(kind))
        return std::nullopt;
    if (m_baseline)
        return m_baseline(view(handle), width, height);
    return height * 0.8;
}

void MockToolkit::set_frame(const Handle& handle, zub_geometry::Rect frame, const AnimSpec* animation)
{
    record("set_frame", &handle, NodeId::none(), zub_geometry::debug_text(frame));
    auto& v = view(handle);
    v.frame = frame;
    ++v.frame_sets;
    if (animation)
        ++v.animated_updates;
}

void MockToolkit::set_scroll_content(const Handle& scroll, double width, double height)
{
    record("set_scroll_content", &scroll);
    view(scroll).scroll_content = zub_geometry::Size { width, height };
}

void MockToolkit::scroll_to(const Handle& handle, zub_geometry::Rect rect)
{
    record("scroll_to", &handle);
    view(handle).scrolled_to = rect;
}

void MockToolkit::request_frame(const Handle& handle, FrameCallback callback)
{
    record("request_frame", &handle);
    view(handle).frame_callbacks.push_back(std::move(callback));
}

void MockToolkit::replay(const Handle& canvas, DisplayList ops, double width, double height)
{
    record("replay", &canvas);
    auto& v = view(canvas);
    v.display_list = std::move(ops);
    v.canvas_size = { width, height };
    ++v.replays;
}

// ---- Focus, accessibility and reading back

void MockToolkit::focus(const Handle& handle, NodeId node, bool focused)
{
    record("focus", &handle, node, focused ? "true" : "false");
    view(handle).focused = focused;
    view(handle).reading.focused = focused;
}

void MockToolkit::set_focusable(const Handle& handle, NodeId node, bool focusable)
{
    record("set_focusable", &handle, node, focusable ? "true" : "false");
    view(handle).focusable = focusable;
}

void MockToolkit::set_a11y(const Handle& handle, const A11yProps& props)
{
    record("set_a11y", &handle);
    auto& v = view(handle);
    v.a11y = props;
    if (props.label)
        v.reading.label = props.label;
    if (props.value)
        v.reading.value = props.value;
    if (props.identifier)
        v.reading.identifier = props.identifier;
    if (!props.role.is_none())
        v.reading.role = props.role;
}

void MockToolkit::announce(std::string_view text, bool high)
{
    record("announce", nullptr, NodeId::none(), fmt::format("{} {}", high ? 90 : 50, text));
    m_announcements.emplace_back(text);
}

NativeReading MockToolkit::read_native(const Handle& handle)
{
    record("read_native", &handle);
    auto& v = view(handle);
    NativeReading out = v.reading;
    if (!out.frame)
        out.frame = v.frame;
    out.visible = v.presented && out.visible;
    return out;
}

Modifiers MockToolkit::modifiers()
{
    record("modifiers", nullptr);
    return m_modifiers;
}

// ---- Per-node input set-up

void MockToolkit::set_event_sink(EventSink sink)
{
    record("set_event_sink", nullptr);
    m_sink = std::move(sink);
}

void MockToolkit::enable_gesture(const Handle& handle, NodeId node, GestureKind kind)
{
    record("enable_gesture", &handle, node, std::string(debug_text(kind)));
    view(handle).gestures.push_back(kind);
}

void MockToolkit::set_cursor(const Handle& handle, const Cursor& cursor)
{
    record("set_cursor", &handle);
    view(handle).cursor = cursor;
}

void MockToolkit::set_opacity(const Handle& handle, double opacity)
{
    record("set_opacity", &handle, NodeId::none(), zub_geometry::debug_number(opacity));
    view(handle).opacity = opacity;
}

void MockToolkit::set_transform(const Handle& handle, const zub_geometry::Transform& transform,
                                std::optional<zub_geometry::Point> anchor)
{
    record("set_transform", &handle);
    view(handle).transform = transform;
    view(handle).anchor = anchor;
}

void MockToolkit::set_selectable(const Handle& handle, bool selectable)
{
    record("set_selectable", &handle);
    view(handle).selectable = selectable;
}

void MockToolkit::set_input_traits(const Handle& handle, const InputTraits& traits)
{
    record("set_input_traits", &handle);
    view(handle).input_traits = traits;
}

void MockToolkit::set_drag_region(const Handle& handle, bool moves_window)
{
    record("set_drag_region", &handle);
    view(handle).drag_region = moves_window;
}

void MockToolkit::set_drag_source(const Handle& handle, DragSource source)
{
    record("set_drag_source", &handle);
    view(handle).drag_source = std::move(source);
}

void MockToolkit::set_drop_target(const Handle& handle, const transfer::Target& target)
{
    // The copy shares the closures, so tests can propose and deliver drops.
    record("set_drop_target", &handle);
    view(handle).has_drop_target = true;
    view(handle).drop_target = target;
}

void MockToolkit::set_context_menu(const Handle& handle, NodeId node, std::vector<MenuItem> items)
{
    record("set_context_menu", &handle, node, fmt::format("{} entries", items.size()));
    view(handle).context_menu = std::move(items);
}

void MockToolkit::set_context_menu_fn(const Handle& handle, NodeId node, MenuBuilder builder)
{
    record("set_context_menu_fn", &handle, node);
    view(handle).context_menu_fn = std::move(builder);
}

void MockToolkit::set_button_menu(const Handle& handle, NodeId node, MenuBuilder builder)
{
    record("set_button_menu", &handle, node);
    view(handle).button_menu = std::move(builder);
}

void MockToolkit::set_presented(const Handle& handle, bool presented)
{
    record("set_presented", &handle, NodeId::none(), presented ? "true" : "false");
    view(handle).presented = presented;
}

void MockToolkit::attach_refresh(const Handle& scroll, NodeId node)
{
    record("attach_refresh", &scroll, node);
    view(scroll).refresh_node = node;
}

bool MockToolkit::toggle_sidebar(const Handle& handle)
{
    record("toggle_sidebar", &handle);
    return view(handle).kind == kind_key(Builtin::Nav) || view(handle).kind == kind_key(Builtin::Split);
}

// ---- Lists and trees

void MockToolkit::attach_list(const Handle& list, ListSource source)
{
    record("attach_list", &list);
    view(list).list_source = std::move(source);
}

void MockToolkit::attach_tree(const Handle& tree, TreeSource source)
{
    record("attach_tree", &tree);
    view(tree).tree_source = std::move(source);
}

// ---- Capabilities and platform navigation

Support MockToolkit::capability(Cap cap)
{
    record("capability", nullptr, NodeId::none(), std::string(debug_text(cap)));
    return m_caps.at(static_cast<std::size_t>(cap));
}

bool MockToolkit::native_back()
{
    record("native_back", nullptr);
    return false;
}

void MockToolkit::set_system_back(bool available)
{
    record("set_system_back", nullptr, NodeId::none(), available ? "true" : "false");
    m_system_back = available;
}

void MockToolkit::defer_system_gestures(bool defer)
{
    record("defer_system_gestures", nullptr, NodeId::none(), defer ? "true" : "false");
}

void MockToolkit::set_route(std::string_view route)
{
    record("set_route", nullptr, NodeId::none(), std::string(route));
    m_route = std::string(route);
}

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
    if (const auto* show = std::get_if<WindowSetting::ShowState>(&setting.value); show && show->state != v->window->state) {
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
    bool known = std::any_of(m_handlers.begin(), m_handlers.end(),
                             [&](const Application& a) { return a.id == application; });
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

// ---- Images, rendering, snapshots

void MockToolkit::decode_image(std::uint64_t request, SharedBytes bytes)
{
    record("decode_image", nullptr, NodeId::none(), std::to_string(request));
    std::span<const std::uint8_t> data;
    if (bytes)
        data = *bytes;
    auto format = sniff_format(data);
    auto size = image_dimensions(data);
    if (!format || !size || size->width == 0 || size->height == 0) {
        later(NodeId::none(), events::ImageDecoded { request, ImageError::Undecodable });
        return;
    }
    BitmapInfo info { { static_cast<double>(size->width), static_cast<double>(size->height) }, 1, format,
                      *format != ImageFormat::Jpeg };
    // The request identifier names the decoded bitmap.
    m_bitmaps.insert_or_assign(request, info);
    later(NodeId::none(), events::ImageDecoded { request, info });
}

std::optional<BitmapInfo> MockToolkit::image_info(BitmapId bitmap)
{
    record("image_info", nullptr, NodeId::none(), std::to_string(bitmap));
    auto it = m_bitmaps.find(bitmap);
    if (it == m_bitmaps.end())
        return std::nullopt;
    return it->second;
}

ImageProperties MockToolkit::image_properties(BitmapId bitmap)
{
    record("image_properties", nullptr, NodeId::none(), std::to_string(bitmap));
    auto it = m_bitmaps.find(bitmap);
    if (it == m_bitmaps.end() || it->second.scale <= 0)
        return {};
    return { 72 * it->second.scale, {} };
}

void MockToolkit::encode_image(std::uint64_t request, BitmapId bitmap, ImageFormat format, const EncodeOptions&)
{
    record("encode_image", nullptr, NodeId::none(), fmt::format("{} {}", bitmap, debug_text(format)));
    if (!m_bitmaps.contains(bitmap)) {
        later(NodeId::none(), events::ImageEncoded { ImageError::Released, request });
        return;
    }
    if (std::find(m_encode_formats.begin(), m_encode_formats.end(), format) == m_encode_formats.end()) {
        later(NodeId::none(), events::ImageEncoded { ImageError::UnsupportedFormat, request });
        return;
    }
    // Just the format's signature: enough for a caller to sniff what it got.
    static constexpr std::string_view signatures[] = { "\x89PNG\r\n\x1A\n", "\xFF\xD8\xFF", "RIFF", "GIF89a",
                                                       "BM", std::string_view("II*\0", 4), "ftyp" };
    auto sig = signatures[static_cast<std::size_t>(format)];
    later(NodeId::none(), events::ImageEncoded { Bytes(sig.begin(), sig.end()), request });
}

std::vector<ImageFormat> MockToolkit::encode_formats()
{
    record("encode_formats", nullptr);
    return m_encode_formats;
}

void MockToolkit::release_image(BitmapId bitmap)
{
    record("release_image", nullptr, NodeId::none(), std::to_string(bitmap));
    m_bitmaps.erase(bitmap);
}

void MockToolkit::render_bitmap(std::uint64_t request, DisplayList, double width, double height, double scale)
{
    record("render_bitmap", nullptr, NodeId::none(), std::to_string(request));
    auto pixels = export_pixels(width, height, scale);
    if (pixels.width == 0 || pixels.height == 0) {
        later(NodeId::none(), events::BitmapRendered { request, ExportError { ExportError::Empty {} } });
        return;
    }
    if (pixels.width > m_max_render_side || pixels.height > m_max_render_side) {
        later(NodeId::none(),
              events::BitmapRendered { request, ExportError { ExportError::TooLarge { pixels.width, pixels.height } } });
        return;
    }
    BitmapInfo info { { static_cast<double>(pixels.width), static_cast<double>(pixels.height) }, scale, std::nullopt,
                      true };
    m_bitmaps.insert_or_assign(request, info);
    later(NodeId::none(), events::BitmapRendered { request, info });
}

void MockToolkit::render_pdf(std::uint64_t request, const std::vector<PdfPage>& pages, const PdfInfo& info)
{
    std::string detail = fmt::format("{} pages", pages.size());
    if (info.title)
        detail += fmt::format(", title {}", zub_base::quoted_debug(*info.title));
    if (info.author)
        detail += fmt::format(", author {}", zub_base::quoted_debug(*info.author));
    record("render_pdf", nullptr, NodeId::none(), detail);
    bool empty = pages.empty() || std::any_of(pages.begin(), pages.end(), [](const PdfPage& p) {
                     return !(p.width > 0) || !(p.height > 0);
                 });
    if (empty) {
        later(NodeId::none(), events::PdfRendered { ExportError { ExportError::Empty {} }, request });
        return;
    }
    std::string doc = fmt::format("%PDF-1.4\n% {} pages\n%%EOF\n", pages.size());
    later(NodeId::none(), events::PdfRendered { Bytes(doc.begin(), doc.end()), request });
}

bool MockToolkit::window_image_support()
{
    record("window_image_support", nullptr);
    return false;
}

SnapshotResult MockToolkit::snapshot_of(const MockView& window)
{
    double scale = m_monitors.empty() ? 1 : m_monitors.front().scale;
    auto pixels = export_pixels(window.window->frame.width, window.window->frame.height, scale);
    std::size_t length = std::size_t { pixels.width } * pixels.height * 4;
    Bytes rgba(length);
    if (m_snapshot_painter)
        m_snapshot_painter(pixels.width, pixels.height, rgba);
    auto made = NativeSnapshot::make(pixels.width, pixels.height, scale, std::make_shared<const Bytes>(std::move(rgba)));
    if (made.is_error())
        return zub_base::Err { made.error().message() };
    return made.release_value();
}

SnapshotResult MockToolkit::snapshot_window()
{
    record("snapshot_window", nullptr);
    auto key = key_window();
    if (!key)
        return zub_base::Err { std::string(NO_WINDOW_CONTENT) };
    return snapshot_of(view(*key));
}

SnapshotResult MockToolkit::snapshot_window_of(const Handle& handle)
{
    record("snapshot_window_of", &handle);
    auto* v = live_window(handle);
    if (!v)
        return zub_base::Err { std::string(NO_WINDOW_CONTENT) };
    return snapshot_of(*v);
}

SnapshotResult MockToolkit::snapshot_window_chrome()
{
    record("snapshot_window_chrome", nullptr);
    return snapshot_window();
}

// ---- Text, fonts and appearance

TextMetrics MockToolkit::measure_text(std::string_view text, const TextFont& font)
{
    record("measure_text", nullptr, NodeId::none(), std::string(text));
    if (m_text_metrics)
        return m_text_metrics(text, font);
    // A fixed-pitch estimate: half the size per character, 1.25 lines high.
    double size = 13;
    if (const auto* s = std::get_if<TextFontKind::System>(&font.kind.value))
        size = s->size;
    else if (const auto* n = std::get_if<TextFontKind::Named>(&font.kind.value))
        size = n->size;
    size = std::max(1.0, size * font.scale);
    double width = 0.5 * size * static_cast<double>(zub_base::utf8::code_point_count(text));
    double height = 1.25 * size;
    return { { 0, 0, width, height }, { width, height }, size, 0.7 * size };
}

std::vector<FontFamilyInfo> MockToolkit::font_families()
{
    record("font_families", nullptr);
    return m_families;
}

zub_geometry::Color MockToolkit::system_color(SystemColor role)
{
    record("system_color", nullptr);
    return system_color_fallback(role, m_dark ? Appearance::Dark : Appearance::Light);
}

bool MockToolkit::dark_mode()
{
    record("dark_mode", nullptr);
    return m_dark;
}

void MockToolkit::set_appearance(Appearance appearance)
{
    record("set_appearance", nullptr);
    m_appearance = appearance;
    if (appearance != Appearance::System)
        m_dark = appearance == Appearance::Dark;
}

bool MockToolkit::reduce_motion()
{
    record("reduce_motion", nullptr);
    return m_reduce_motion;
}

} // namespace zub_spec::testing
