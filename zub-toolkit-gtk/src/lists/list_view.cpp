// Native lists: a GtkListView over the row model, in a scrolled window that
// is the node's view. GTK makes, binds and recycles the row widgets; each
// row widget is a container cell whose content the engine builds through
// the list driver's source. GTK may bind a row while the engine's tree is
// borrowed (a reload sends items-changed from inside a patch), when the
// engine cannot build it: such a cell is kept hidden and bound on the next
// turn, so no row ever shows nothing or another row's content.

#include "lists/lists.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include <zub_base/parse.hpp>
#include <zub_spec/props.hpp>

#include "lists/cells.hpp"
#include "lists/list_parts.hpp"
#include "lists/row_model.hpp"
#include "lists/row_view.hpp"

namespace zub_toolkit_gtk::lists {

using namespace detail;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using namespace list_parts;

namespace {

constexpr const char* LIST_KEY = "zub-list";

StatePtr state_of(GtkWidget* list) { return state_on<ListState>(list, LIST_KEY); }

} // namespace

namespace {

std::vector<std::size_t> selected_rows(const ListState& s)
{
    std::vector<std::size_t> out;
    if (!s.selection)
        return out;
    for (guint position : selected_positions(s.selection))
        out.push_back(position);
    return out;
}

void select_rows(ListState& s, const std::vector<std::size_t>& rows)
{
    if (!s.selection || GTK_IS_NO_SELECTION(s.selection))
        return;
    std::size_t n = row_model_count(s.model);
    gtk_selection_model_unselect_all(s.selection);
    for (std::size_t r : rows) {
        if (r >= n)
            continue;
        gtk_selection_model_select_item(s.selection, static_cast<guint>(r), FALSE);
        if (!s.multiple)
            break;
    }
}

// The height a bound row asks for: measured, cached by key, or the estimate.
void apply_height(ListState& s, Cell& c, std::size_t row, bool header)
{
    double h = 0;
    if (!header && s.fixed_height) {
        h = *s.fixed_height;
    } else {
        double measured = s.source ? s.source->cell_height(c.handle) : 0;
        if (measured > 0 && c.shown_key) {
            s.row_heights[*c.shown_key] = measured;
            (header ? s.header_height : s.row_estimate) = measured;
        }
        h = measured > 0 ? measured : (header ? s.header_height : s.row_estimate);
        (void)row;
    }
    GtkWidget* cell = GTK_WIDGET(zub_toolkit_gtk::Gtk::widget(c.handle));
    set_content_size(cell, zub_geometry::Size { 0, std::max(h, 1.0) });
}

void post_pending(const StatePtr& s);

// Binds the row GTK shows in the cell through the driver; when the engine
// cannot build now, the cell waits hidden for the next turn.
void bind_cell(const StatePtr& s, GtkWidget* cell)
{
    auto it = s->cells.find(cell);
    if (it == s->cells.end())
        return;
    auto pos = position_of(it->second);
    if (!pos)
        return;
    if (!engine_can_bind(s, cell, it->second, &post_pending))
        return;
    // The callbacks are shared: a copy keeps them while the engine runs,
    // which may install another source or reload the list.
    zub_spec::ListSource source = *s->source;
    bool header = source.is_header && source.is_header(*pos);
    it->second.shown_key = source.row_key(*pos);
    source.bind(*pos, it->second.handle);
    it = s->cells.find(cell);
    if (it == s->cells.end() || s->released)
        return;
    it->second.content = true;
    gtk_widget_set_opacity(cell, 1);
    apply_height(*s, it->second, *pos, header);
}

// GTK 4.8 keeps some 200 row widgets bound around its anchor, whatever the
// viewport: only the rows within half a screen of it get content, and rows
// more than a screen away give theirs back, so the engine keeps rows alive
// for about a screenful plus a margin.
struct Band {
    double top = 0;
    double bottom = 0;
};

Band view_band(const ListState& s, double pages)
{
    double h = gtk_widget_get_height(s.view);
    if (h <= 0)
        h = gtk_widget_get_height(s.scroll);
    return { -h * pages, h + h * pages };
}

// Whether a row position lies near the viewport by the scroll offset and the
// usual row height; for rows GTK binds before it has placed them.
bool estimated_near(const ListState& s, std::size_t pos)
{
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s.scroll));
    double row = std::max(s.fixed_height.value_or(s.row_estimate), 1.0);
    double value = gtk_adjustment_get_value(adj);
    double page = std::max(gtk_adjustment_get_page_size(adj), static_cast<double>(gtk_widget_get_height(s.scroll)));
    double first = value / row;
    double last = (value + page) / row;
    double margin = std::max(8.0, page / row);
    double p = static_cast<double>(pos);
    return p >= first - margin && p <= last + margin;
}

// Where the cell is, relative to the band; none before GTK has placed it.
std::optional<bool> placed_within(const ListState& s, GtkWidget* cell, Band band)
{
    graphene_rect_t r;
    // Before the first allocation every cell stands at the origin, zero high.
    if (gtk_widget_get_height(s.view) <= 0 || gtk_widget_get_height(cell) <= 0)
        return std::nullopt;
    if (!gtk_widget_get_mapped(cell) || !gtk_widget_compute_bounds(cell, s.view, &r))
        return std::nullopt;
    return r.origin.y + r.size.height >= band.top && r.origin.y <= band.bottom;
}

void park(const StatePtr& s, GtkWidget* cell)
{
    auto it = s->cells.find(cell);
    if (it == s->cells.end() || !it->second.content || !s->source)
        return;
    it->second.content = false;
    gtk_widget_set_opacity(cell, 0);
    zub_spec::ListSource source = *s->source;
    source.recycle(it->second.handle);
}

// Binds the waiting rows near the viewport and parks the far ones.
void settle_cells(const StatePtr& s)
{
    if (s->released || !s->source)
        return;
    Band near = view_band(*s, 0.5);
    Band far = view_band(*s, 1.0);
    std::vector<GtkWidget*> bind;
    std::vector<GtkWidget*> away;
    for (auto& [cell, c] : s->cells) {
        auto pos = position_of(c);
        if (!pos)
            continue;
        bool within = placed_within(*s, cell, c.content ? far : near).value_or(estimated_near(*s, *pos));
        if (!c.content && within)
            bind.push_back(cell);
        else if (c.content && !within)
            away.push_back(cell);
    }
    for (GtkWidget* cell : away)
        park(s, cell);
    for (GtkWidget* cell : bind) {
        if (s->released)
            return;
        bind_cell(s, cell);
    }
}

std::size_t waiting_near(const ListState& s)
{
    Band near = view_band(s, 0.5);
    std::size_t n = 0;
    for (const auto& [cell, c] : s.cells) {
        auto pos = position_of(c);
        n += pos && !c.content && placed_within(s, cell, near).value_or(estimated_near(s, *pos));
    }
    return n;
}

void report_viewport(const StatePtr& s);

void post_pending(const StatePtr& s) { post_pending_job<ListState>(s, &settle_cells); }

// Binds the shown rows that have no content yet and reports the viewport.
void post_realize_visible(const StatePtr& s)
{
    std::weak_ptr<ListState> weak = s;
    add_idle([weak] {
        StatePtr s = weak.lock();
        if (!s || s->released)
            return;
        settle_cells(s);
        report_viewport(s);
    });
}

// After GTK has placed the rows of a frame and before it paints them.
void follow_frames(const StatePtr& s)
{
    std::weak_ptr<ListState> weak = s;
    auto handler = std::make_shared<std::pair<GdkFrameClock*, gulong>>(nullptr, 0);
    connect<void(GtkWidget*)>(s->scroll, s->view, "realize", [weak, handler](GtkWidget* view) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
        if (!clock)
            return;
        handler->first = clock;
        // After the window's own handler, which allocates the rows.
        handler->second = connect_with<void(GdkFrameClock*)>(clock, "layout", G_CONNECT_AFTER, [weak](GdkFrameClock*) {
            if (StatePtr s = weak.lock(); s && !s->released && !engine_busy())
                settle_cells(s);
        });
    });
    connect<void(GtkWidget*)>(s->scroll, s->view, "unrealize", [handler](GtkWidget*) {
        if (handler->first && handler->second)
            g_signal_handler_disconnect(handler->first, handler->second);
        handler->first = nullptr;
        handler->second = 0;
    });
}

std::optional<std::size_t> first_visible_row(const ListState& s)
{
    double y = 1;
    for (int tries = 0; tries < 4; ++tries, y += 8) {
        GtkWidget* cell = cell_under(s.view, 4, y, s.cells, nullptr);
        if (cell)
            return position_of(s.cells.at(cell));
    }
    return std::nullopt;
}

void report_viewport(const StatePtr& s)
{
    if (!s->source || !s->source->viewport)
        return;
    auto first = first_visible_row(*s);
    if (!first)
        return;
    std::size_t n = row_count(*s);
    zub_spec::ListSource source = *s->source;
    source.viewport(std::min(*first, n > 0 ? n - 1 : 0));
}

// ---- Reload keeping row identity

// The moves that turn `old_keys` into `new_keys`, as the old row of each new
// row; none when the new keys are not a reordering of distinct old keys.
std::optional<std::vector<std::size_t>> permutation(const std::vector<std::uint64_t>& old_keys,
                                                    const std::vector<std::uint64_t>& new_keys)
{
    if (old_keys.empty() || old_keys.size() != new_keys.size() || old_keys == new_keys)
        return std::nullopt;
    std::unordered_map<std::uint64_t, std::size_t> where;
    where.reserve(old_keys.size());
    for (std::size_t i = 0; i < old_keys.size(); ++i)
        if (!where.emplace(old_keys[i], i).second)
            return std::nullopt;
    std::vector<std::size_t> order;
    order.reserve(new_keys.size());
    std::vector<bool> used(old_keys.size(), false);
    for (std::uint64_t k : new_keys) {
        auto it = where.find(k);
        if (it == where.end() || used[it->second])
            return std::nullopt;
        used[it->second] = true;
        order.push_back(it->second);
    }
    return order;
}

std::vector<std::uint64_t> current_keys(const ListState& s)
{
    std::vector<std::uint64_t> keys;
    std::size_t n = row_count(s);
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(s.source->row_key(i));
    return keys;
}

// Reloads the rows from the source, keeping each row's identity.
void reload(const StatePtr& s)
{
    std::set<std::uint64_t> selected_keys;
    for (std::size_t r : selected_rows(*s))
        if (r < s->row_keys.size())
            selected_keys.insert(s->row_keys[r]);
    bool was = s->suppress;
    s->suppress = true;
    std::vector<std::uint64_t> keys = s->source ? current_keys(*s) : std::vector<std::uint64_t> {};
    auto order = permutation(s->row_keys, keys);
    s->row_keys = keys;
    if (order) {
        // The same rows in another order: GTK keeps each row's widget.
        row_model_permute(s->model, *order);
    } else {
        for (auto& [cell, c] : s->cells)
            c.content = false;
        row_model_reset(s->model, keys.size());
    }
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (selected_keys.contains(keys[i]))
            again.push_back(i);
    if (!again.empty() || !selected_keys.empty())
        select_rows(*s, again);
    s->suppress = was;
    post_realize_visible(s);
}

// ---- Row widgets

void observe_cell_width(const StatePtr& s, GtkWidget* cell)
{
    std::weak_ptr<ListState> weak = s;
    observe_size(cell, [weak, cell](int width, int) {
        // GTK is allocating: the engine lays the cell out afterwards.
        add_idle([weak, cell, width] {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source)
                return;
            auto it = s->cells.find(cell);
            if (it == s->cells.end() || !it->second.content || it->second.laid_width == width || engine_busy())
                return;
            it->second.laid_width = width;
            zub_spec::ListSource source = *s->source;
            source.layout_width(it->second.handle, width);
            it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            if (auto pos = position_of(it->second))
                apply_height(*s, it->second, *pos, is_header(*s, *pos));
        });
    });
}

// The list's side of the row factory.
struct ListRows {
    // An overlay around the cell carries the row's swipe actions.
    static GtkWidget* wrap(GtkWidget* cell, Cell& c)
    {
        c.overlay = gtk_overlay_new();
        gtk_overlay_set_child(GTK_OVERLAY(c.overlay), cell);
        return c.overlay;
    }
    static GtkWidget* cell_in(GtkWidget* child)
    {
        return GTK_IS_OVERLAY(child) ? gtk_overlay_get_child(GTK_OVERLAY(child)) : child;
    }

    static void set_up(const StatePtr& s, GtkWidget* cell)
    {
        observe_cell_width(s, cell);
        if (s->reorderable)
            install_drag_source(s, cell);
        if (auto it = s->cells.find(cell); it != s->cells.end() && it->second.overlay)
            install_swipe(s, cell, it->second.overlay);
    }

    static void bind(const StatePtr& s, GtkListItem* item, GtkWidget* cell, Cell& c)
    {
        c.bound = true;
        c.content = false;
        // Shown actions belonged to the row the cell showed before.
        close_swipe(c);
        guint pos = gtk_list_item_get_position(item);
        bool header = is_header(*s, pos);
        gtk_list_item_set_selectable(item, !header);
        gtk_list_item_set_activatable(item, !header);
        if (GtkWidget* row = row_of(cell)) {
            if (header)
                gtk_widget_add_css_class(row, "zub-header");
            else
                gtk_widget_remove_css_class(row, "zub-header");
        }
        // Every row takes its height at once, so that GTK places the
        // rows around it alike whether or not the row has content yet.
        double expected = header ? s->header_height : s->fixed_height.value_or(s->row_estimate);
        if (s->source && !(s->fixed_height && !header)) {
            auto known = s->row_heights.find(s->source->row_key(pos));
            if (known != s->row_heights.end())
                expected = known->second;
        }
        set_content_size(cell, zub_geometry::Size { 0, std::max(expected, 1.0) });
        if (estimated_near(*s, pos))
            bind_cell(s, cell);
        else
            gtk_widget_set_opacity(cell, 0); // bound when it comes near
        // Once GTK has placed its rows: the near ones bound, the far ones parked.
        post_pending(s);
    }

    static void unbind(GtkWidget*, Cell& c)
    {
        c.bound = false;
        close_swipe(c);
    }
    static bool showing(const Cell& c) { return c.bound; }
    static void forget(Cell& c) { c.shown_key.reset(); }

    // GTK destroys the widget: the engine drops the row built in it.
    static void torn_down(const StatePtr& s, const Handle& handle)
    {
        if (s->source && !s->released) {
            zub_spec::ListSource source = *s->source;
            source.release(handle);
        }
    }
};

} // namespace

GtkWidget* make_list(const std::any& record, zub_spec::NodeId node)
{
    install_list_css();
    props::ListProps p;
    if (auto* given = std::any_cast<props::ListProps>(&record))
        p = *given;
    auto s = std::make_shared<ListState>();
    s->node = node;
    s->fixed_height = p.row_height;
    s->selectable = p.selectable;
    s->multiple = p.multiple;
    s->reorderable = p.reorderable;
    s->has_headers = p.section_headers;

    s->model = row_model_new();
    RowSelection selection = p.multiple ? RowSelection::Multiple : RowSelection::Single;
    s->selection = new_row_selection(s->model, p.selectable ? selection : RowSelection::None);
    GtkListItemFactory* factory = row_factory<ListRows>(s);
    s->view = gtk_list_view_new(s->selection, factory);
    gtk_widget_add_css_class(s->view, "zub-list");
    gtk_list_view_set_show_separators(GTK_LIST_VIEW(s->view), p.separators == 1);
    s->scroll = scroll_around(s->view);

    std::weak_ptr<ListState> weak = s;
    connect<void(GtkSelectionModel*, guint, guint)>(
        s->scroll, s->selection, "selection-changed", [weak](GtkSelectionModel*, guint, guint) {
            StatePtr s = weak.lock();
            if (!s || s->released || s->suppress || !s->selectable)
                return;
            std::vector<std::size_t> rows = selected_rows(*s);
            if (s->multiple || rows.empty())
                emit(s->node, ev::RowsSelected { std::move(rows) });
            else
                emit(s->node, ev::Selected { rows.front() });
        });
    if (p.activate_on_double_click) {
        connect<void(GtkListView*, guint)>(s->scroll, s->view, "activate", [weak](GtkListView*, guint position) {
            StatePtr s = weak.lock();
            if (s && !s->released)
                emit(s->node, ev::Activated { position });
        });
    }
    GtkEventController* focus = gtk_event_controller_focus_new();
    connect<void(GtkEventControllerFocus*)>(s->scroll, focus, "enter", [weak](GtkEventControllerFocus*) {
        if (StatePtr s = weak.lock(); s && !s->released)
            emit(s->node, ev::Focus { true });
    });
    connect<void(GtkEventControllerFocus*)>(s->scroll, focus, "leave", [weak](GtkEventControllerFocus*) {
        if (StatePtr s = weak.lock(); s && !s->released)
            emit(s->node, ev::Focus { false });
    });
    gtk_widget_add_controller(s->view, focus);
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s->scroll));
    connect<void(GtkAdjustment*)>(s->scroll, adj, "value-changed", [weak](GtkAdjustment*) {
        if (StatePtr s = weak.lock(); s && !s->released) {
            report_viewport(s);
            post_pending(s);
        }
    });
    if (p.reorderable)
        install_drop_target(s, &reload);
    follow_frames(s);

    keep_state(s->scroll, LIST_KEY, s);
    return s->scroll;
}

void attach_list(GtkWidget* list, zub_spec::ListSource source)
{
    StatePtr s = state_of(list);
    if (!s || s->released)
        return;
    s->source = std::move(source);
    reload(s);
}

void list_update(GtkWidget* list, const std::any& patch)
{
    StatePtr s = state_of(list);
    auto* p = std::any_cast<props::ListPatch>(&patch);
    if (!s || s->released || !p)
        return;
    using P = props::ListPatch;
    // A focused row that goes leaves the focus in the list.
    GtkRoot* root = gtk_widget_get_root(s->view);
    bool focused = focus_within(s->view);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, P::Reload>) {
                reload(s);
            } else if constexpr (std::is_same_v<T, P::Splice>) {
                bool was = s->suppress;
                s->suppress = true;
                for (const auto& delta : v.deltas) {
                    if (auto* ins = std::get_if<props::RowDelta::Insert>(&delta.value))
                        row_model_insert(s->model, ins->index);
                    else if (auto* rem = std::get_if<props::RowDelta::Remove>(&delta.value))
                        row_model_remove(s->model, rem->index);
                    else if (auto* mv = std::get_if<props::RowDelta::Move>(&delta.value))
                        row_model_move(s->model, mv->from, mv->to);
                }
                s->suppress = was;
                s->row_keys = s->source ? current_keys(*s) : std::vector<std::uint64_t> {};
                // The model follows the driver's count even when the edits did not add up.
                if (row_model_count(s->model) != s->row_keys.size())
                    row_model_reset(s->model, s->row_keys.size());
                post_realize_visible(s);
            } else if constexpr (std::is_same_v<T, P::RowResized>) {
                if (!s->source || v.row >= row_count(*s))
                    return;
                std::uint64_t k = s->source->row_key(v.row);
                s->row_heights[k] = v.height;
                for (auto& [cell, c] : s->cells)
                    if (c.content && c.shown_key == k && !(s->fixed_height && !is_header(*s, v.row)))
                        set_content_size(cell, zub_geometry::Size { 0, std::max(v.height, 1.0) });
            } else if constexpr (std::is_same_v<T, P::ScrollToRow> || std::is_same_v<T, P::ScrollToEnd>) {
                std::optional<std::size_t> row;
                if constexpr (std::is_same_v<T, P::ScrollToRow>)
                    row = v.row;
                std::weak_ptr<ListState> weak = s;
                add_idle([weak, row] {
                    StatePtr s = weak.lock();
                    if (!s || s->released)
                        return;
                    std::size_t n = row_model_count(s->model);
                    if (n == 0)
                        return;
                    std::size_t target = row ? std::min(*row, n - 1) : n - 1;
                    gtk_widget_activate_action(s->view, "list.scroll-to-item", "u", static_cast<guint>(target));
                    post_realize_visible(s);
                });
            } else if constexpr (std::is_same_v<T, P::Select>) {
                bool was = s->suppress;
                s->suppress = true;
                select_rows(*s, v.rows);
                s->suppress = was;
            }
        },
        p->value);
    if (focused && focus_out_of_window(root))
        refocus(root, s->view);
}

ListView list_view(GtkWidget* list)
{
    ListView out;
    StatePtr s = state_of(list);
    if (!s)
        return out;
    out.view = s->view;
    out.rows = row_model_count(s->model);
    out.cells = s->cells.size();
    for (const auto& [cell, c] : s->cells)
        out.live += c.content;
    out.unbound = waiting_near(*s);
    out.selected = selected_rows(*s);
    return out;
}

GtkWidget* list_cell(GtkWidget* list, std::size_t row)
{
    StatePtr s = state_of(list);
    if (!s)
        return nullptr;
    for (const auto& [cell, c] : s->cells)
        if (position_of(c) == row)
            return cell;
    return nullptr;
}

std::int64_t list_drop_row(GtkWidget* list, std::size_t from, double x, double y)
{
    StatePtr s = state_of(list);
    if (!s)
        return -1;
    return drop_target(*s, from, proposed_row(*s, x, y));
}

} // namespace zub_toolkit_gtk::lists
