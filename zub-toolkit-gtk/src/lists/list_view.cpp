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
#include "lists/row_model.hpp"
#include "lists/row_view.hpp"

namespace zub_toolkit_gtk::lists {

using namespace detail;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

constexpr const char* LIST_KEY = "zub-list";
constexpr const char* ROW_DRAG_TYPE_NAME = "ZubListRowDrag";

struct Cell {
    Handle handle; // the one handle the engine knows this cell by
    GtkListItem* item = nullptr;
    bool bound = false; // GTK shows a row in it
    bool content = false; // the engine bound that row
    std::optional<std::uint64_t> shown_key;
    int laid_width = -1;
    // The row's swipe actions while a swipe shows them: the overlay around
    // the cell, the strip of buttons over its edge and how much of it shows.
    GtkWidget* overlay = nullptr;
    GtkWidget* actions = nullptr;
    std::size_t swiped_row = 0;
    bool trailing = true;
    bool swiping = false;
    double shown = 0;
};

struct ListState {
    NodeId node;
    GtkWidget* scroll = nullptr;
    GtkWidget* view = nullptr;
    GListModel* model = nullptr; // owned by the selection
    GtkSelectionModel* selection = nullptr; // owned by the view
    std::optional<zub_spec::ListSource> source;
    std::vector<std::uint64_t> row_keys;
    std::unordered_map<std::uint64_t, double> row_heights;
    std::map<GtkWidget*, Cell> cells;
    std::optional<double> fixed_height;
    double header_height = 28;
    double row_estimate = 44;
    bool selectable = true;
    bool multiple = false;
    bool reorderable = false;
    bool has_headers = false;
    bool suppress = false;
    bool pending_posted = false;
    bool released = false;
    GtkWidget* drop_row = nullptr; // the row showing the drop line
};

using StatePtr = std::shared_ptr<ListState>;

// The list being dragged from, so that a drop can tell its own rows apart.
struct ActiveDrag {
    std::weak_ptr<ListState> list;
    std::size_t from = 0;
};
std::optional<ActiveDrag>& active_drag()
{
    static std::optional<ActiveDrag> drag;
    return drag;
}

StatePtr state_of(GtkWidget* list) { return state_on<ListState>(list, LIST_KEY); }

GType row_drag_type()
{
    static gsize type = 0;
    return drag_type(type, ROW_DRAG_TYPE_NAME);
}

// The row widget GTK shows the cell in.
GtkWidget* row_of(GtkWidget* cell)
{
    GtkWidget* parent = gtk_widget_get_parent(cell);
    return parent && GTK_IS_OVERLAY(parent) ? gtk_widget_get_parent(parent) : parent;
}

std::size_t row_count(const ListState& s)
{
    return s.source ? s.source->row_count() : 0;
}

bool is_header(const ListState& s, std::size_t row)
{
    return s.source && s.source->is_header && s.source->is_header(row);
}

std::optional<std::size_t> position_of(const Cell& c)
{
    if (!c.item || !c.bound)
        return std::nullopt;
    guint pos = gtk_list_item_get_position(c.item);
    if (pos == GTK_INVALID_LIST_POSITION)
        return std::nullopt;
    return pos;
}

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

// ---- Drags

std::int64_t drop_target(const ListState& s, std::size_t from, std::size_t proposed)
{
    if (!s.source || !s.source->reorder_target)
        return -1;
    std::size_t n = row_count(s);
    if (from >= n)
        return -1;
    std::size_t p = std::min(proposed, n);
    if (from < p)
        --p;
    std::size_t last = n > 0 ? n - 1 : 0;
    std::int64_t t = s.source->reorder_target(from, std::min(p, last));
    if (t < 0)
        return -1;
    return std::min<std::int64_t>(t, static_cast<std::int64_t>(last));
}

// The gap a point of the list view falls into: before the row under it, or
// after it in its lower half; the end below the last row.
std::size_t proposed_row(const ListState& s, double x, double y)
{
    double in_cell = 0;
    GtkWidget* cell = cell_under(s.view, x, y, s.cells, &in_cell);
    if (!cell)
        return row_model_count(s.model);
    auto pos = position_of(s.cells.at(cell));
    if (!pos)
        return row_model_count(s.model);
    return in_cell * 2 < gtk_widget_get_height(cell) ? *pos : *pos + 1;
}

// The dragged row of a drop from this same list; none for any other drop.
std::optional<std::size_t> dragged_row(const StatePtr& s, const GValue* value)
{
    auto& drag = active_drag();
    const char* text = dragged_text(value, row_drag_type());
    if (!drag || drag->list.lock() != s || !text)
        return std::nullopt;
    auto from = zub_base::parse::decimal<std::uint64_t>(text);
    if (!from || *from >= row_count(*s))
        return std::nullopt;
    return static_cast<std::size_t>(*from);
}

void show_drop_line(ListState& s, GtkWidget* row)
{
    if (s.drop_row == row)
        return;
    if (s.drop_row) {
        gtk_widget_remove_css_class(s.drop_row, "zub-drop-above");
        g_object_remove_weak_pointer(G_OBJECT(s.drop_row), reinterpret_cast<gpointer*>(&s.drop_row));
    }
    s.drop_row = row;
    if (row) {
        g_object_add_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&s.drop_row));
        gtk_widget_add_css_class(row, "zub-drop-above");
    }
}

void settle_drop(const StatePtr& s)
{
    std::weak_ptr<ListState> weak = s;
    add_idle([weak] {
        StatePtr s = weak.lock();
        if (!s || s->released)
            return;
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s->scroll));
        double value = gtk_adjustment_get_value(adj);
        reload(s);
        gtk_adjustment_set_value(adj, value);
    });
}

bool accept_drop(const StatePtr& s, std::size_t from, std::size_t proposed)
{
    std::int64_t t = drop_target(*s, from, proposed);
    if (t < 0)
        return false;
    auto to = static_cast<std::size_t>(t);
    if (to == from)
        return true;
    zub_spec::ListSource source = *s->source;
    source.reorder_commit(from, to);
    if (s->released)
        return true;
    if (from < s->row_keys.size() && to < s->row_keys.size()) {
        std::uint64_t k = s->row_keys[from];
        s->row_keys.erase(s->row_keys.begin() + static_cast<std::ptrdiff_t>(from));
        s->row_keys.insert(s->row_keys.begin() + static_cast<std::ptrdiff_t>(to), k);
    }
    bool was = s->suppress;
    s->suppress = true;
    row_model_move(s->model, from, to);
    s->suppress = was;
    settle_drop(s);
    return true;
}

void install_drop_target(const StatePtr& s)
{
    GtkDropTarget* target = new_row_drop_target(row_drag_type());
    std::weak_ptr<ListState> weak = s;
    connect<GdkDragAction(GtkDropTarget*, double, double)>(
        s->view, target, "motion", [weak](GtkDropTarget* t, double x, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return GdkDragAction {};
            const GValue* value = gtk_drop_target_get_value(t);
            auto from = value ? dragged_row(s, value) : std::nullopt;
            if (!from || drop_target(*s, *from, proposed_row(*s, x, y)) < 0) {
                show_drop_line(*s, nullptr);
                return GdkDragAction {};
            }
            double in_cell = 0;
            GtkWidget* cell = cell_under(s->view, x, y, s->cells, &in_cell);
            show_drop_line(*s, cell ? row_of(cell) : nullptr);
            return GDK_ACTION_MOVE;
        });
    connect<void(GtkDropTarget*)>(s->view, target, "leave", [weak](GtkDropTarget*) {
        if (StatePtr s = weak.lock())
            show_drop_line(*s, nullptr);
    });
    connect<gboolean(GtkDropTarget*, const GValue*, double, double)>(
        s->view, target, "drop", [weak](GtkDropTarget*, const GValue* value, double x, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return gboolean { FALSE };
            show_drop_line(*s, nullptr);
            auto from = dragged_row(s, value);
            if (!from)
                return gboolean { FALSE };
            return gboolean { accept_drop(s, *from, proposed_row(*s, x, y)) };
        });
    gtk_widget_add_controller(s->view, GTK_EVENT_CONTROLLER(target));
}

void install_drag_source(const StatePtr& s, GtkWidget* cell)
{
    std::weak_ptr<ListState> weak = s;
    install_row_drag(
        cell, &row_drag_type,
        [weak, cell]() -> std::optional<std::uint64_t> {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source || !s->source->reorder_target)
                return std::nullopt;
            auto it = s->cells.find(cell);
            auto pos = it != s->cells.end() ? position_of(it->second) : std::nullopt;
            if (!pos || is_header(*s, *pos))
                return std::nullopt;
            active_drag() = ActiveDrag { weak, *pos };
            return *pos;
        },
        [] { active_drag().reset(); });
}

// ---- Swipe actions: a horizontal drag on a row slides its actions in from
// the edge it leaves; let go past half their width they stay, else they go.

// How far a press moves sideways before it is a swipe: below GTK's drag
// threshold, so that a swipe wins over a row drag.
constexpr double SWIPE_START = 6;

void close_swipe(Cell& c)
{
    c.swiping = false;
    c.shown = 0;
    if (c.actions && c.overlay)
        gtk_overlay_remove_overlay(GTK_OVERLAY(c.overlay), c.actions);
    c.actions = nullptr;
}

void close_other_swipes(ListState& s, GtkWidget* keep)
{
    for (auto& [cell, c] : s.cells)
        if (cell != keep && c.actions)
            close_swipe(c);
}

GtkWidget* action_button(const zub_spec::ListSwipeAction& action)
{
    GtkWidget* button = gtk_button_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    if (action.symbol != 255) {
        if (auto name = symbol_icon_name(static_cast<zub_spec::Symbol>(action.symbol)))
            gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(std::string(*name).c_str()));
    }
    gtk_box_append(GTK_BOX(box), gtk_label_new(action.title.c_str()));
    gtk_button_set_child(GTK_BUTTON(button), box);
    if (action.style == 1)
        gtk_widget_add_css_class(button, "destructive-action");
    if (action.tint) {
        const auto& t = *action.tint;
        auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        set_css(button,
                "button { background: rgba(" + std::to_string(channel(t.r)) + ", " + std::to_string(channel(t.g)) + ", "
                    + std::to_string(channel(t.b)) + ", " + std::to_string(std::clamp(t.a, 0.0, 1.0))
                    + "); color: white; }");
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, action.title.c_str(), -1);
    return button;
}

// The strip of the row's actions for that edge; null when it has none.
GtkWidget* open_swipe(const StatePtr& s, GtkWidget* cell, Cell& c, std::size_t row, bool trailing)
{
    if (!s->source || !s->source->swipe_actions || !s->source->swipe_perform || is_header(*s, row))
        return nullptr;
    zub_spec::ListSource source = *s->source;
    std::vector<zub_spec::ListSwipeAction> actions = source.swipe_actions(row, trailing);
    auto it = s->cells.find(cell);
    if (actions.empty() || it == s->cells.end() || s->released || !c.overlay)
        return nullptr;
    close_other_swipes(*s, cell);
    GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(strip, "zub-swipe-actions");
    gtk_widget_set_name(strip, "zub.list.swipe");
    std::weak_ptr<ListState> weak = s;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        GtkWidget* button = action_button(actions[i]);
        // Owned by the button, which goes with the strip.
        connect<void(GtkButton*)>(button, "clicked", [weak, cell, row, trailing, i](GtkButton*) {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source)
                return;
            auto it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            // The strip goes first: the action may remove the row.
            close_swipe(it->second);
            zub_spec::ListSource source = *s->source;
            source.swipe_perform(row, trailing, i);
        });
        gtk_box_append(GTK_BOX(strip), button);
    }
    c.actions = strip;
    c.swiped_row = row;
    c.trailing = trailing;
    c.shown = 0;
    gtk_overlay_add_overlay(GTK_OVERLAY(c.overlay), strip);
    // The part beyond the row's edge stays hidden.
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(c.overlay), strip, TRUE);
    return strip;
}

int strip_width(GtkWidget* strip)
{
    int natural = 0;
    gtk_widget_measure(strip, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
}

// The strip sits beyond the edge it comes from, as much of it shown as the swipe went.
void place_strip(GtkWidget* overlay, GtkWidget* strip, double shown, bool at_right, GdkRectangle* out)
{
    int width = strip_width(strip);
    int height = gtk_widget_get_height(overlay);
    int visible = static_cast<int>(std::lround(std::clamp(shown, 0.0, static_cast<double>(width))));
    out->y = 0;
    out->height = height;
    out->width = width;
    out->x = at_right ? gtk_widget_get_width(overlay) - visible : visible - width;
}

void install_swipe(const StatePtr& s, GtkWidget* cell, GtkWidget* overlay)
{
    std::weak_ptr<ListState> weak = s;
    connect<gboolean(GtkOverlay*, GtkWidget*, GdkRectangle*)>(
        overlay, overlay, "get-child-position", [weak, cell](GtkOverlay* o, GtkWidget* child, GdkRectangle* out) {
            StatePtr s = weak.lock();
            auto it = s ? s->cells.find(cell) : decltype(s->cells.end()) {};
            if (!s || it == s->cells.end() || child != it->second.actions)
                return gboolean { FALSE };
            bool rtl = gtk_widget_get_direction(GTK_WIDGET(o)) == GTK_TEXT_DIR_RTL;
            place_strip(GTK_WIDGET(o), child, it->second.shown, it->second.trailing != rtl, out);
            return gboolean { TRUE };
        });
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    // Ahead of the row's own drag and click, which a swipe takes over.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
    auto shown_before = std::make_shared<double>(0);
    connect<void(GtkGestureDrag*, double, double)>(
        overlay, drag, "drag-begin", [weak, cell, shown_before](GtkGestureDrag*, double, double) {
            StatePtr s = weak.lock();
            auto it = s ? s->cells.find(cell) : decltype(s->cells.end()) {};
            *shown_before = s && it != s->cells.end() && it->second.actions ? it->second.shown : 0;
        });
    connect<void(GtkGestureDrag*, double, double)>(
        overlay, drag, "drag-update", [weak, cell, overlay, shown_before](GtkGestureDrag* g, double dx, double dy) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return;
            auto it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            Cell& c = it->second;
            bool rtl = gtk_widget_get_direction(overlay) == GTK_TEXT_DIR_RTL;
            if (!c.swiping) {
                if (std::abs(dx) < SWIPE_START || std::abs(dx) < 2 * std::abs(dy))
                    return;
                auto pos = position_of(c);
                // Towards the leading edge shows the trailing actions.
                bool trailing = (dx < 0) != rtl;
                if (c.actions && c.trailing != trailing && *shown_before > 0) {
                    // Back over shown actions: they follow the pointer.
                } else if (!pos || (!c.actions && !open_swipe(s, cell, c, *pos, trailing))) {
                    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_DENIED);
                    return;
                }
                auto again = s->cells.find(cell);
                if (again == s->cells.end() || !again->second.actions)
                    return;
                gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
                again->second.swiping = true;
            }
            Cell& now = s->cells.find(cell)->second;
            // Positive towards revealing: leftwards for trailing actions on the right.
            double toward = now.trailing != rtl ? -dx : dx;
            now.shown = std::clamp(*shown_before + toward, 0.0, static_cast<double>(strip_width(now.actions)));
            gtk_widget_queue_allocate(overlay);
        });
    connect<void(GtkGestureDrag*, double, double)>(overlay, drag, "drag-end",
                                                   [weak, cell, overlay](GtkGestureDrag*, double, double) {
                                                       StatePtr s = weak.lock();
                                                       if (!s || s->released)
                                                           return;
                                                       auto it = s->cells.find(cell);
                                                       if (it == s->cells.end() || !it->second.swiping)
                                                           return;
                                                       Cell& c = it->second;
                                                       c.swiping = false;
                                                       int width = c.actions ? strip_width(c.actions) : 0;
                                                       if (c.shown * 2 >= width && width > 0) {
                                                           c.shown = width;
                                                           gtk_widget_queue_allocate(overlay);
                                                       } else {
                                                           close_swipe(c);
                                                       }
                                                   });
    gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(drag));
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
        install_drop_target(s);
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
