// Native outlines: a GtkListView over a GtkTreeListModel whose row items
// stand for the driver's tokens, one object per token. Each row is a
// GtkTreeExpander around a container cell that the engine fills through the
// tree driver's source. Children are asked for when a row expands. As with
// lists, a row GTK binds while the engine's tree is borrowed is bound on
// the next turn.

#include "lists/lists.hpp"
#include "menus/context_menu.hpp"
#include "owned.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include <zub_base/g_object.hpp>
#include <zub_base/parse.hpp>
#include <zub_spec/props.hpp>

#include "lists/cells.hpp"
#include "lists/row_view.hpp"

namespace zub_toolkit_gtk::lists {

using namespace detail;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

constexpr const char* TREE_KEY = "zub-tree";
constexpr const char* TOKEN_KEY = "zub-token";
constexpr double DEFAULT_ROW_HEIGHT = 24;

struct TreeCell {
    Handle handle;
    GtkListItem* item = nullptr;
    GtkWidget* expander = nullptr;
    GtkTreeListRow* row = nullptr; // while bound
    gulong expanded_handler = 0;
    bool content = false;
    int laid_width = -1;
    int laid_height = -1;
};

struct TreeState {
    NodeId node;
    GtkWidget* scroll = nullptr;
    GtkWidget* view = nullptr;
    GListStore* root = nullptr; // owned by the tree model
    GtkTreeListModel* model = nullptr; // owned by the selection
    GtkSelectionModel* selection = nullptr;
    std::optional<zub_spec::TreeSource> source;
    std::unordered_map<std::uint64_t, zub_base::GObjectRef<GObject>> interned; // one item object per token
    std::map<GtkWidget*, TreeCell> cells;
    double row_height = DEFAULT_ROW_HEIGHT;
    std::optional<double> indentation;
    bool selectable = true;
    bool multiple = false;
    bool reorderable = false;
    bool suppress = false;
    bool pending_posted = false;
    bool released = false;
    Gtk::State* backend = nullptr;
    std::string typed; // what type-select has gathered
    guint32 typed_at = 0; // the time of its last key
};

using StatePtr = std::shared_ptr<TreeState>;

StatePtr state_of(GtkWidget* tree) { return state_on<TreeState>(tree, TREE_KEY); }

GObject* intern(TreeState& s, std::uint64_t token)
{
    auto [it, fresh] = s.interned.try_emplace(token);
    if (fresh) {
        it->second = zub_base::adopt_object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        auto* stored = new std::uint64_t(token);
        g_object_set_data_full(it->second.get(), TOKEN_KEY, stored,
                               [](gpointer p) { delete static_cast<std::uint64_t*>(p); });
    }
    return it->second.get();
}

std::optional<std::uint64_t> token_of(gpointer item)
{
    if (!item || !G_IS_OBJECT(item))
        return std::nullopt;
    auto* t = static_cast<std::uint64_t*>(g_object_get_data(G_OBJECT(item), TOKEN_KEY));
    return t ? std::optional<std::uint64_t>(*t) : std::nullopt;
}

std::optional<std::uint64_t> token_of_row(GtkTreeListRow* row)
{
    if (!row)
        return std::nullopt;
    auto item = zub_base::adopt_object(static_cast<GObject*>(gtk_tree_list_row_get_item(row)));
    return token_of(item.get());
}

// The children of a parent as item objects; none (the root) is the top level.
std::vector<GObject*> children_of(TreeState& s, std::optional<std::uint64_t> parent)
{
    std::vector<GObject*> out;
    if (!s.source)
        return out;
    std::int64_t n = s.source->child_count(parent);
    for (std::int64_t i = 0; i < n; ++i)
        out.push_back(intern(s, s.source->child(parent, static_cast<std::size_t>(i))));
    return out;
}

void fill_store(GListStore* store, const std::vector<GObject*>& items)
{
    std::vector<gpointer> raw(items.begin(), items.end());
    g_list_store_splice(store, 0, g_list_model_get_n_items(G_LIST_MODEL(store)), raw.data(),
                        static_cast<guint>(raw.size()));
}

GListModel* create_children(gpointer item, gpointer data)
{
    return zub_process::ffi_guard::contain(static_cast<GListModel*>(nullptr), [&]() -> GListModel* {
        StatePtr s = static_cast<std::weak_ptr<TreeState>*>(data)->lock();
        auto token = token_of(item);
        if (!s || s->released || !s->source || !token || !s->source->is_expandable(*token))
            return nullptr;
        GListStore* store = g_list_store_new(G_TYPE_OBJECT);
        fill_store(store, children_of(*s, *token));
        return G_LIST_MODEL(store);
    });
}

std::optional<std::size_t> row_of_token(const TreeState& s, std::uint64_t token)
{
    guint n = g_list_model_get_n_items(G_LIST_MODEL(s.model));
    for (guint i = 0; i < n; ++i) {
        auto row = zub_base::adopt_object(gtk_tree_list_model_get_row(s.model, i));
        if (token_of_row(row.get()) == token)
            return i;
    }
    return std::nullopt;
}

void post_pending(const StatePtr& s);

void size_cell(TreeState& s, GtkWidget* cell)
{
    set_content_size(cell, zub_geometry::Size { 0, s.row_height });
}

void bind_cell(const StatePtr& s, GtkWidget* cell)
{
    auto it = s->cells.find(cell);
    if (it == s->cells.end() || !it->second.row)
        return;
    auto token = token_of_row(it->second.row);
    if (!token)
        return;
    if (!engine_can_bind(s, cell, it->second, &post_pending))
        return;
    zub_spec::TreeSource source = *s->source;
    source.bind(*token, it->second.handle);
    it = s->cells.find(cell);
    if (it == s->cells.end() || s->released)
        return;
    it->second.content = true;
    it->second.laid_width = -1;
    gtk_widget_set_opacity(cell, 1);
    size_cell(*s, cell);
    int w = gtk_widget_get_width(cell);
    int h = gtk_widget_get_height(cell);
    if (w > 0) {
        it->second.laid_width = w;
        it->second.laid_height = h;
        source.layout_size(it->second.handle, w, h);
    }
}

void bind_pending(const StatePtr& s)
{
    std::vector<GtkWidget*> waiting;
    for (auto& [cell, c] : s->cells)
        if (c.row && !c.content)
            waiting.push_back(cell);
    for (GtkWidget* cell : waiting) {
        if (s->released || engine_busy())
            break;
        bind_cell(s, cell);
    }
}

void post_pending(const StatePtr& s)
{
    post_pending_job<TreeState>(s, [](const StatePtr& s) {
        bind_pending(s);
        bool waiting = std::any_of(s->cells.begin(), s->cells.end(),
                                   [](const auto& e) { return e.second.row && !e.second.content; });
        if (waiting && s->source)
            post_pending(s);
    });
}

void reload(const StatePtr& s)
{
    bool was = s->suppress;
    s->suppress = true;
    for (auto& [cell, c] : s->cells)
        c.content = false;
    fill_store(s->root, children_of(*s, std::nullopt));
    s->suppress = was;
    post_pending(s);
}

std::vector<std::uint64_t> selected_tokens(const TreeState& s)
{
    std::vector<std::uint64_t> out;
    for (guint position : selected_positions(s.selection)) {
        auto row = zub_base::adopt_object(gtk_tree_list_model_get_row(s.model, position));
        if (auto token = token_of_row(row.get()))
            out.push_back(*token);
    }
    return out;
}

void observe_cell_size(const StatePtr& s, GtkWidget* cell)
{
    std::weak_ptr<TreeState> weak = s;
    observe_size(cell, [weak, cell](int, int) {
        add_idle([weak, cell] {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source || engine_busy())
                return;
            auto it = s->cells.find(cell);
            int w = gtk_widget_get_width(cell);
            int h = gtk_widget_get_height(cell);
            if (it == s->cells.end() || !it->second.content || w <= 0
                || (it->second.laid_width == w && it->second.laid_height == h))
                return;
            it->second.laid_width = w;
            it->second.laid_height = h;
            zub_spec::TreeSource source = *s->source;
            source.layout_size(it->second.handle, w, h);
        });
    });
}

// ---- Drag moves

GType token_drag_type()
{
    static gsize type = 0;
    return drag_type(type, "ZubTreeTokenDrag");
}

std::weak_ptr<TreeState>& dragging_tree()
{
    static std::weak_ptr<TreeState> tree;
    return tree;
}

struct Proposal {
    std::uint64_t dragged = 0;
    std::optional<std::uint64_t> parent;
    std::optional<std::size_t> index; // none: onto the parent item
};

// The index of `item` among the children of the row's parent.
std::optional<std::size_t> sibling_index(const TreeState& s, GtkTreeListRow* row)
{
    auto parent = zub_base::adopt_object(gtk_tree_list_row_get_parent(row));
    GListModel* siblings = parent ? gtk_tree_list_row_get_children(parent.get()) : G_LIST_MODEL(s.root);
    auto item = zub_base::adopt_object(static_cast<GObject*>(gtk_tree_list_row_get_item(row)));
    std::optional<std::size_t> out;
    guint n = siblings ? g_list_model_get_n_items(siblings) : 0;
    for (guint i = 0; i < n && !out; ++i) {
        auto other = zub_base::adopt_object(static_cast<GObject*>(g_list_model_get_item(siblings, i)));
        if (other.get() == item.get())
            out = i;
    }
    return out;
}

std::optional<Proposal> proposal_at(const StatePtr& s, const GValue* value, double x, double y)
{
    const char* text = dragged_text(value, token_drag_type());
    if (dragging_tree().lock() != s || !text)
        return std::nullopt;
    auto dragged = zub_base::parse::decimal<std::uint64_t>(text);
    if (!dragged)
        return std::nullopt;
    Proposal p;
    p.dragged = *dragged;
    double in_cell = 0;
    GtkWidget* cell = cell_under(s->view, x, y, s->cells, &in_cell);
    auto it = cell ? s->cells.find(cell) : s->cells.end();
    if (it == s->cells.end() || !it->second.row) {
        // Below the rows: the end of the top level.
        p.index = g_list_model_get_n_items(G_LIST_MODEL(s->root));
        return p;
    }
    GtkTreeListRow* row = it->second.row;
    double h = std::max(gtk_widget_get_height(cell), 1);
    auto token = token_of_row(row);
    if (!token)
        return std::nullopt;
    if (in_cell > h / 3 && in_cell < h * 2 / 3) {
        p.parent = token;
        return p;
    }
    p.parent = token_of_row(zub_base::adopt_object(gtk_tree_list_row_get_parent(row)).get());
    auto index = sibling_index(*s, row);
    if (!index)
        return std::nullopt;
    p.index = *index + (in_cell >= h * 2 / 3 ? 1 : 0);
    return p;
}

bool move_allowed(const TreeState& s, const Proposal& p)
{
    return s.source && s.source->move_denied && s.source->move && !s.source->move_denied(p.dragged, p.parent, p.index);
}

void install_drag(const StatePtr& s, GtkWidget* cell)
{
    std::weak_ptr<TreeState> weak = s;
    install_row_drag(
        cell, &token_drag_type,
        [weak, cell]() -> std::optional<std::uint64_t> {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source || !s->source->move)
                return std::nullopt;
            auto it = s->cells.find(cell);
            auto token = it != s->cells.end() ? token_of_row(it->second.row) : std::nullopt;
            if (token)
                dragging_tree() = weak;
            return token;
        },
        [] { dragging_tree().reset(); });
}

void install_drop(const StatePtr& s)
{
    GtkDropTarget* target = new_row_drop_target(token_drag_type());
    std::weak_ptr<TreeState> weak = s;
    connect<GdkDragAction(GtkDropTarget*, double, double)>(
        s->view, target, "motion", [weak](GtkDropTarget* t, double x, double y) {
            StatePtr s = weak.lock();
            const GValue* value = gtk_drop_target_get_value(t);
            if (!s || s->released || !value)
                return GdkDragAction {};
            auto p = proposal_at(s, value, x, y);
            return p && move_allowed(*s, *p) ? GDK_ACTION_MOVE : GdkDragAction {};
        });
    connect<gboolean(GtkDropTarget*, const GValue*, double, double)>(
        s->view, target, "drop", [weak](GtkDropTarget*, const GValue* value, double x, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return gboolean { FALSE };
            auto p = proposal_at(s, value, x, y);
            if (!p || !move_allowed(*s, *p))
                return gboolean { FALSE };
            // The outline does not move the row: the engine reloads it.
            zub_spec::TreeSource source = *s->source;
            source.move(p->dragged, p->parent, p->index);
            return gboolean { TRUE };
        });
    gtk_widget_add_controller(s->view, GTK_EVENT_CONTROLLER(target));
}

// A right click asks the driver for the row's menu; an empty one shows nothing.
// ---- Type-select: keys typed in quick succession pick the first row, from
// the selected one on, whose text starts with them (case aside).

constexpr guint32 TYPE_SELECT_PAUSE_MS = 1000;

std::string folded(std::string_view text)
{
    zub_base::OwnedString f(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    return f ? f.get() : "";
}

bool type_select(const StatePtr& s, guint keyval, GdkModifierType mods, guint32 time)
{
    if (!s->source || !s->source->type_select || !s->selectable)
        return false;
    if (mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK))
        return false;
    gunichar c = gdk_keyval_to_unicode(keyval);
    if (c == 0 || !g_unichar_isprint(c) || (c == ' ' && s->typed.empty()))
        return false;
    if (time - s->typed_at > TYPE_SELECT_PAUSE_MS)
        s->typed.clear();
    s->typed_at = time;
    char buf[8] = {};
    s->typed.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
    std::string wanted = folded(s->typed);
    guint n = g_list_model_get_n_items(G_LIST_MODEL(s->model));
    if (n == 0)
        return true;
    auto selected = selected_positions(s->selection);
    guint start = selected.empty() ? 0 : selected.front();
    zub_spec::TreeSource source = *s->source;
    for (guint i = 0; i < n; ++i) {
        guint r = (start + i) % n;
        auto row = zub_base::adopt_object(gtk_tree_list_model_get_row(s->model, r));
        auto token = token_of_row(row.get());
        // Group rows take no selection.
        if (!token || (source.is_group && source.is_group(*token))
            || folded(source.type_select(*token)).rfind(wanted, 0) != 0)
            continue;
        if (s->released)
            return true;
        if (selected.size() != 1 || selected.front() != r)
            gtk_selection_model_select_item(s->selection, r, TRUE);
        gtk_widget_activate_action(s->view, "list.scroll-to-item", "u", r);
        return true;
    }
    return true;
}

void install_type_select(const StatePtr& s)
{
    GtkEventController* keys = gtk_event_controller_key_new();
    std::weak_ptr<TreeState> weak = s;
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        s->scroll, keys, "key-pressed", [weak](GtkEventControllerKey* k, guint keyval, guint, GdkModifierType mods) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return gboolean { FALSE };
            guint32 time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(k));
            return gboolean { type_select(s, keyval, mods, time) };
        });
    gtk_widget_add_controller(s->view, keys);
}

void install_row_menu(const StatePtr& s)
{
    std::weak_ptr<TreeState> weak = s;
    install_row_menus(
        s->view,
        [weak]() -> Gtk::State* {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source || !s->source->menu)
                return nullptr;
            return s->backend;
        },
        [weak](double x, double y) -> std::optional<std::pair<GtkWidget*, std::vector<zub_spec::MenuItem>>> {
            StatePtr s = weak.lock();
            if (!s)
                return std::nullopt;
            double in_cell = 0;
            GtkWidget* cell = cell_under(s->view, x, y, s->cells, &in_cell);
            auto it = cell ? s->cells.find(cell) : s->cells.end();
            auto token = it != s->cells.end() ? token_of_row(it->second.row) : std::nullopt;
            if (!token)
                return std::nullopt;
            zub_spec::TreeSource source = *s->source;
            return std::pair { cell, source.menu(*token) };
        });
}

// The outline's side of the row factory: each cell sits in an expander.
struct TreeRows {
    static GtkWidget* wrap(GtkWidget* cell, TreeCell& c)
    {
        c.expander = gtk_tree_expander_new();
        gtk_tree_expander_set_child(GTK_TREE_EXPANDER(c.expander), cell);
        return c.expander;
    }

    static GtkWidget* cell_in(GtkWidget* expander) { return gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander)); }

    static void set_up(const StatePtr& s, GtkWidget* cell)
    {
        size_cell(*s, cell);
        observe_cell_size(s, cell);
        if (s->reorderable)
            install_drag(s, cell);
    }

    static void bind(const StatePtr& s, GtkListItem* item, GtkWidget* cell, TreeCell& c)
    {
        auto* row = GTK_TREE_LIST_ROW(gtk_list_item_get_item(item));
        gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(c.expander), row);
        c.row = row;
        c.content = false;
        auto token = token_of_row(row);
        bool group = token && s->source && s->source->is_group(*token);
        gtk_list_item_set_selectable(item, !group);
        if (group)
            gtk_widget_add_css_class(c.expander, "heading");
        else
            gtk_widget_remove_css_class(c.expander, "heading");
        std::weak_ptr<TreeState> again = s;
        c.expanded_handler
            = connect<void(GObject*, GParamSpec*)>(nullptr, row, "notify::expanded", [again](GObject* object, GParamSpec*) {
                  StatePtr s = again.lock();
                  if (!s || s->released || s->suppress)
                      return;
                  auto* r = GTK_TREE_LIST_ROW(object);
                  if (auto token = token_of_row(r))
                      emit(s->node, ev::Disclosure { *token, gtk_tree_list_row_get_expanded(r) != FALSE });
              });
        bind_cell(s, cell);
    }

    static void unbind(GtkWidget* expander, TreeCell& c)
    {
        if (c.row && c.expanded_handler)
            g_signal_handler_disconnect(c.row, c.expanded_handler);
        c.expanded_handler = 0;
        c.row = nullptr;
        gtk_tree_expander_set_list_row(GTK_TREE_EXPANDER(expander), nullptr);
    }

    static bool showing(const TreeCell& c) { return c.row != nullptr; }
    static void forget(TreeCell&) { }
    static void torn_down(const StatePtr&, const Handle&) { }
};

} // namespace

GtkWidget* make_tree(const std::any& record, zub_spec::NodeId node, Gtk::State* backend)
{
    install_list_css();
    props::TreeProps p;
    if (auto* given = std::any_cast<props::TreeProps>(&record))
        p = *given;
    auto s = std::make_shared<TreeState>();
    s->node = node;
    s->row_height = p.row_height.value_or(DEFAULT_ROW_HEIGHT);
    s->indentation = p.indentation;
    s->selectable = p.selectable;
    s->multiple = p.multiple;
    s->reorderable = p.reorderable;
    s->backend = backend;

    s->root = g_list_store_new(G_TYPE_OBJECT);
    s->model = gtk_tree_list_model_new(G_LIST_MODEL(s->root), FALSE, FALSE, &create_children,
                                       new std::weak_ptr<TreeState>(s),
                                       [](gpointer d) { delete static_cast<std::weak_ptr<TreeState>*>(d); });
    s->selection = new_row_selection(G_LIST_MODEL(s->model), p.multiple ? RowSelection::Multiple : RowSelection::Single);
    s->view = gtk_list_view_new(s->selection, row_factory<TreeRows>(s));
    gtk_widget_add_css_class(s->view, "zub-list");
    if (p.sidebar)
        gtk_widget_add_css_class(s->view, "navigation-sidebar");
    s->scroll = scroll_around(s->view);

    std::weak_ptr<TreeState> weak = s;
    connect<void(GtkSelectionModel*, guint, guint)>(
        s->scroll, s->selection, "selection-changed", [weak](GtkSelectionModel*, guint, guint) {
            StatePtr s = weak.lock();
            if (!s || s->released || s->suppress || !s->selectable)
                return;
            emit(s->node, ev::TreeSelected { selected_tokens(*s) });
        });
    install_row_menu(s);
    install_type_select(s);
    if (p.reorderable)
        install_drop(s);
    keep_state(s->scroll, TREE_KEY, s);
    return s->scroll;
}

void attach_tree(GtkWidget* tree, zub_spec::TreeSource source)
{
    StatePtr s = state_of(tree);
    if (!s || s->released)
        return;
    s->source = std::move(source);
    reload(s);
}

void tree_update(GtkWidget* tree, const std::any& patch)
{
    StatePtr s = state_of(tree);
    auto* p = std::any_cast<props::TreePatch>(&patch);
    if (!s || s->released || !p)
        return;
    using P = props::TreePatch;
    std::weak_ptr<TreeState> weak = s;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, P::Reload>) {
                reload(s);
            } else if constexpr (std::is_same_v<T, P::SetExpanded>) {
                std::uint64_t token = v.token;
                bool expanded = v.expanded;
                // After the engine's pass: the row may come with this turn's reload.
                add_idle([weak, token, expanded] {
                    StatePtr s = weak.lock();
                    if (!s || s->released)
                        return;
                    auto row = row_of_token(*s, token);
                    if (!row)
                        return;
                    auto r = zub_base::adopt_object(gtk_tree_list_model_get_row(s->model, static_cast<guint>(*row)));
                    bool was = s->suppress;
                    s->suppress = true;
                    gtk_tree_list_row_set_expanded(r.get(), expanded);
                    s->suppress = was;
                    post_pending(s);
                });
            } else if constexpr (std::is_same_v<T, P::Select>) {
                bool was = s->suppress;
                s->suppress = true;
                gtk_selection_model_unselect_all(s->selection);
                for (std::uint64_t token : v.tokens) {
                    if (auto row = row_of_token(*s, token)) {
                        gtk_selection_model_select_item(s->selection, static_cast<guint>(*row), FALSE);
                        if (!s->multiple)
                            break;
                    }
                }
                s->suppress = was;
            } else if constexpr (std::is_same_v<T, P::Reveal>) {
                std::uint64_t token = v.token;
                add_idle([weak, token] {
                    StatePtr s = weak.lock();
                    if (!s || s->released)
                        return;
                    if (auto row = row_of_token(*s, token))
                        gtk_widget_activate_action(s->view, "list.scroll-to-item", "u", static_cast<guint>(*row));
                });
            }
        },
        p->value);
}

TreeView tree_view(GtkWidget* tree)
{
    TreeView out;
    StatePtr s = state_of(tree);
    if (!s)
        return out;
    out.view = s->view;
    guint n = g_list_model_get_n_items(G_LIST_MODEL(s->model));
    for (guint i = 0; i < n; ++i) {
        auto row = zub_base::adopt_object(gtk_tree_list_model_get_row(s->model, i));
        out.rows.push_back(token_of_row(row.get()).value_or(0));
        out.depths.push_back(gtk_tree_list_row_get_depth(row.get()));
        out.expanded.push_back(gtk_tree_list_row_get_expanded(row.get()) != FALSE);
    }
    return out;
}

GtkWidget* tree_expander(GtkWidget* tree, std::uint64_t token)
{
    StatePtr s = state_of(tree);
    if (!s)
        return nullptr;
    for (const auto& [cell, c] : s->cells)
        if (c.row && token_of_row(c.row) == token)
            return c.expander;
    return nullptr;
}

} // namespace zub_toolkit_gtk::lists
