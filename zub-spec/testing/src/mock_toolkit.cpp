#include <zub_spec/testing/mock_toolkit.hpp>
#include <zub_spec/sidetable.hpp>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <zub_base/panic.hpp>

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

} // namespace zub_spec::testing
