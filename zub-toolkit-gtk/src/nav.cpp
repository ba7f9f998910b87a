// Navigation hosts, their pages and covers. A host is nested GtkPaned
// columns (sidebar, content list, content); the content column is a GtkStack
// of pages under an own 34-point header with a back button, shown in the
// stack presentation. A host that carries a page's search field shows it in
// a GtkSearchBar over the content: the scopes as linked toggle buttons beside
// the entry and the suggestions as a list under it. A cover is a layer of the
// window's GtkOverlay; Escape reaches it through a capture-phase key
// controller on the window.

#include "nav.hpp"
#include "suggestions.hpp"
#include "toolbar.hpp"

#include <algorithm>
#include <optional>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;
using props::NavPresentation;

namespace {

constexpr int HEADER_HEIGHT = 34;
constexpr int SIDEBAR_WIDTH = 240;

// The hosted search field. Every handler counts as the bar's, so a patch
// blocks them all and what the model sets never comes back as input.
struct SearchField {
    GtkWidget* bar = nullptr;
    GtkWidget* entry = nullptr;
    std::vector<GtkWidget*> scopes;
    GtkWidget* suggestions = nullptr; // a GtkListBox of labels
};

struct NavState {
    zub_spec::NodeId node;
    std::optional<SearchField> search;
    std::string title;
    NavPresentation presentation = NavPresentation::Stack;
    bool document = false;
    GtkWidget* outer = nullptr; // sidebar | rest
    GtkWidget* inner = nullptr; // content list | content
    GtkWidget* sidebar = nullptr; // the sidebar column's box
    GtkWidget* content_list = nullptr; // optional column box
    GtkWidget* header = nullptr;
    GtkWidget* header_label = nullptr;
    GtkWidget* stack = nullptr;
    std::vector<GtkWidget*> pages; // in the stack presentation the sidebar child first
    std::vector<std::string> titles; // the header's titles, root first
    GtkWidget* sidebar_child = nullptr;
    GtkWidget* content_list_child = nullptr;
    std::size_t visible = 0;
};

struct PageState {
    zub_spec::NodeId node;
    props::Pane pane = props::Pane::Content;
};

struct CoverState {
    zub_spec::NodeId node;
    bool presented = false;
    GtkWindow* window = nullptr; // where it is presented
    // What held the focus when it was presented, which has it back when it goes.
    zub_base::GObjectRef<GtkWidget> focus_before;
};

constexpr const char* NAV_KEY = "zub-nav";
constexpr const char* PAGE_KEY = "zub-nav-page";
constexpr const char* COVER_KEY = "zub-cover";

template <class T>
T* state(GtkWidget* w, const char* key)
{
    return w ? static_cast<T*>(g_object_get_data(G_OBJECT(w), key)) : nullptr;
}

template <class T>
void attach_state(GtkWidget* w, const char* key, T* s)
{
    g_object_set_data_full(G_OBJECT(w), key, s, [](gpointer p) { delete static_cast<T*>(p); });
}

void remove_from_parent(GtkWidget* child)
{
    GtkWidget* parent = gtk_widget_get_parent(child);
    if (!parent)
        return;
    if (GTK_IS_STACK(parent))
        gtk_stack_remove(GTK_STACK(parent), child);
    else if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), child);
    else if (GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), child);
    else
        gtk_widget_unparent(child);
}

// A page reports the size it is shown at, so the engine lays it out there.
void report_sizes(GtkWidget* page, zub_spec::NodeId node, double top = 0)
{
    observe_size(page, [node, top](int w, int h) {
        add_idle([node, w, h, top] {
            emit(node, zub_spec::events::Resized { static_cast<double>(w), std::max(static_cast<double>(h) - top, 0.0) });
        });
    });
}

void sync_header(NavState& s)
{
    if (!s.header)
        return;
    bool shown = s.presentation == NavPresentation::Stack && s.pages.size() >= 2;
    gtk_widget_set_visible(s.header, shown);
    gtk_label_set_text(GTK_LABEL(s.header_label), s.titles.empty() ? "" : s.titles.back().c_str());
}

void show_page(NavState& s, std::size_t index)
{
    s.visible = index;
    if (index < s.pages.size() && gtk_widget_get_parent(s.pages[index]) == s.stack)
        gtk_stack_set_visible_child(GTK_STACK(s.stack), s.pages[index]);
}

void add_page(NavState& s, GtkWidget* page, bool front = false)
{
    if (gtk_widget_get_parent(page) != s.stack) {
        remove_from_parent(page);
        gtk_stack_add_child(GTK_STACK(s.stack), page);
    }
    if (front) {
        std::vector<GtkWidget*> pages { page };
        pages.insert(pages.end(), s.pages.begin(), s.pages.end());
        s.pages.swap(pages);
    } else {
        s.pages.push_back(page);
    }
}

void place_sidebar_child(NavState& s)
{
    if (!s.sidebar_child)
        return;
    if (s.presentation == NavPresentation::Stack) {
        if (std::find(s.pages.begin(), s.pages.end(), s.sidebar_child) == s.pages.end())
            add_page(s, s.sidebar_child, true);
        return;
    }
    std::erase(s.pages, s.sidebar_child);
    if (gtk_widget_get_parent(s.sidebar_child) != s.sidebar) {
        remove_from_parent(s.sidebar_child);
        gtk_box_append(GTK_BOX(s.sidebar), s.sidebar_child);
    }
}

void present_columns(NavState& s)
{
    // Split shows the sidebar column; stack and tabs hide it.
    bool split = s.presentation == NavPresentation::Split || s.presentation == NavPresentation::Menu;
    gtk_widget_set_visible(s.sidebar, split);
}

void nav_present(NavState& s, NavPresentation p)
{
    if (p == s.presentation)
        return;
    GtkWidget* remembered = s.visible < s.pages.size() ? s.pages[s.visible] : nullptr;
    s.presentation = p;
    if (p == NavPresentation::Stack && !s.header) {
        // Built on the first switch to the stack presentation.
    }
    place_sidebar_child(s);
    present_columns(s);
    auto it = std::find(s.pages.begin(), s.pages.end(), remembered);
    std::size_t index = it != s.pages.end() ? static_cast<std::size_t>(it - s.pages.begin())
                                            : (s.pages.empty() ? 0 : s.pages.size() - 1);
    show_page(s, index);
    sync_header(s);
}

void fill_suggestions(SearchField& f, const std::vector<std::string>& suggestions)
{
    PatchScope quiet(f.bar);
    set_suggestion_rows(f.suggestions, suggestions);
}

void select_scope(SearchField& f, std::size_t index)
{
    // An index past the titles leaves the choice as it is.
    if (index >= f.scopes.size())
        return;
    PatchScope quiet(f.bar);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(f.scopes[index]), TRUE);
}

SearchField make_search(const props::SearchProps& p, zub_spec::NodeId node)
{
    SearchField f;
    f.bar = gtk_search_bar_new();
    gtk_widget_set_name(f.bar, "zub-nav-search");
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f.bar), FALSE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_size_request(column, 320, -1);

    if (!p.scopes.empty()) {
        GtkWidget* group = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(group, "linked");
        for (std::size_t i = 0; i < p.scopes.size(); ++i) {
            GtkWidget* b = gtk_toggle_button_new_with_label(p.scopes[i].c_str());
            if (!f.scopes.empty())
                gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(b), GTK_TOGGLE_BUTTON(f.scopes.front()));
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == p.scope);
            connect<void(GtkToggleButton*)>(f.bar, b, "toggled", [node, i](GtkToggleButton* t) {
                if (gtk_toggle_button_get_active(t))
                    emit(node, zub_spec::events::SearchScope { i });
            });
            gtk_box_append(GTK_BOX(group), b);
            f.scopes.push_back(b);
        }
        gtk_box_append(GTK_BOX(row), group);
    }

    f.entry = gtk_search_entry_new();
    gtk_widget_set_hexpand(f.entry, TRUE);
    if (!p.placeholder.empty())
        g_object_set(G_OBJECT(f.entry), "placeholder-text", p.placeholder.c_str(), nullptr);
    gtk_editable_set_text(GTK_EDITABLE(f.entry), p.text.c_str());
    // Every keystroke, not the entry's delayed "search-changed".
    connect<void(GtkEditable*)>(f.bar, f.entry, "changed", [node](GtkEditable* e) {
        emit(node, zub_spec::events::SearchChanged { gtk_editable_get_text(e) });
    });
    connect<void(GtkSearchEntry*)>(f.bar, f.entry, "activate", [node](GtkSearchEntry* e) {
        emit(node, zub_spec::events::SearchSubmitted { gtk_editable_get_text(GTK_EDITABLE(e)) });
    });
    gtk_box_append(GTK_BOX(row), f.entry);
    gtk_box_append(GTK_BOX(column), row);

    // Choosing a suggestion puts it in the field and submits it.
    GtkWidget* entry = f.entry;
    f.suggestions = suggestion_list_new(f.bar, "zub-nav-search-suggestions", [node, entry](const std::string& text) {
        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
        emit(node, zub_spec::events::SearchSubmitted { text });
    });
    gtk_box_append(GTK_BOX(column), f.suggestions);
    gtk_search_bar_set_child(GTK_SEARCH_BAR(f.bar), column);
    // Not connected to the entry: Escape in the field must not put the page's field away.
    // The page's field is there from the start, so the bar's revealer does not slide it in.
    for (GtkWidget* c = gtk_widget_get_first_child(f.bar); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_REVEALER(c))
            gtk_revealer_set_transition_duration(GTK_REVEALER(c), 0);
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f.bar), TRUE);
    fill_suggestions(f, p.suggestions);
    return f;
}

void search_update(SearchField& f, const props::SearchPatch& patch)
{
    using P = props::SearchPatch;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, P::Focus>) {
                gtk_widget_grab_focus(f.entry);
            } else if constexpr (std::is_same_v<T, P::Text>) {
                PatchScope quiet(f.bar);
                if (v.text != gtk_editable_get_text(GTK_EDITABLE(f.entry)))
                    gtk_editable_set_text(GTK_EDITABLE(f.entry), v.text.c_str());
            } else if constexpr (std::is_same_v<T, P::Scope>) {
                select_scope(f, v.index);
            } else if constexpr (std::is_same_v<T, P::Suggestions>) {
                fill_suggestions(f, v.suggestions);
            }
        },
        patch.value);
}

GtkWidget* column_box()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(box, TRUE);
    gtk_widget_set_vexpand(box, TRUE);
    return box;
}

// Children of a column fill it.
void fill(GtkWidget* child)
{
    gtk_widget_set_hexpand(child, TRUE);
    gtk_widget_set_vexpand(child, TRUE);
}

} // namespace

GtkWidget* make_nav(const std::any& record, zub_spec::NodeId node)
{
    props::NavProps p;
    if (auto* given = std::any_cast<props::NavProps>(&record))
        p = *given;
    auto* s = new NavState();
    s->node = node;
    s->title = p.title;
    s->presentation = p.presentation;
    s->document = p.document.has_value();
    s->titles = { p.title };

    s->outer = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    fill(s->outer);
    s->sidebar = column_box();
    gtk_widget_set_size_request(s->sidebar, 160, -1);
    gtk_paned_set_start_child(GTK_PANED(s->outer), s->sidebar);
    gtk_paned_set_resize_start_child(GTK_PANED(s->outer), FALSE);
    gtk_paned_set_shrink_start_child(GTK_PANED(s->outer), FALSE);
    gtk_paned_set_position(GTK_PANED(s->outer), SIDEBAR_WIDTH);

    GtkWidget* content = column_box();
    s->header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_size_request(s->header, -1, HEADER_HEIGHT);
    gtk_widget_set_name(s->header, "zub-nav-header");
    GtkWidget* back = gtk_button_new_from_icon_name("go-previous-symbolic");
    gtk_widget_set_name(back, "zub-nav-back");
    gtk_widget_add_css_class(back, "flat");
    gtk_widget_set_margin_start(back, 6);
    gtk_widget_set_valign(back, GTK_ALIGN_CENTER);
    zub_spec::NodeId host_node = node;
    connect<void(GtkButton*)>(back, "clicked",
                              [host_node](GtkButton*) { emit(host_node, zub_spec::events::Back { false }); });
    s->header_label = gtk_label_new(p.title.c_str());
    gtk_widget_add_css_class(s->header_label, "heading");
    gtk_label_set_ellipsize(GTK_LABEL(s->header_label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(s->header_label, TRUE);
    gtk_widget_set_margin_end(s->header_label, 44);
    gtk_box_append(GTK_BOX(s->header), back);
    gtk_box_append(GTK_BOX(s->header), s->header_label);
    gtk_widget_set_visible(s->header, FALSE);
    s->stack = gtk_stack_new();
    fill(s->stack);
    // Pages ask for no size of their own, so a homogeneous stack asks for
    // what a non-homogeneous one would; showing another page then lays out
    // the stack alone instead of asking the whole window for a new size.
    gtk_stack_set_hhomogeneous(GTK_STACK(s->stack), TRUE);
    gtk_stack_set_vhomogeneous(GTK_STACK(s->stack), TRUE);
    if (p.search && p.search->placement != props::SearchPlacement::Toolbar) {
        s->search = make_search(*p.search, node);
        gtk_box_append(GTK_BOX(content), s->search->bar);
    }
    gtk_box_append(GTK_BOX(content), s->header);
    gtk_box_append(GTK_BOX(content), s->stack);

    if (p.content_list_width) {
        s->inner = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
        fill(s->inner);
        s->content_list = column_box();
        gtk_paned_set_start_child(GTK_PANED(s->inner), s->content_list);
        gtk_paned_set_end_child(GTK_PANED(s->inner), content);
        gtk_paned_set_position(GTK_PANED(s->inner), static_cast<int>(*p.content_list_width));
        gtk_widget_set_visible(s->content_list, p.content_list_shown);
        gtk_paned_set_end_child(GTK_PANED(s->outer), s->inner);
    } else {
        gtk_paned_set_end_child(GTK_PANED(s->outer), content);
    }
    present_columns(*s);
    attach_state(s->outer, NAV_KEY, s);
    return s->outer;
}

GtkWidget* make_nav_page(const std::any& record, zub_spec::NodeId node)
{
    auto* s = new PageState();
    s->node = node;
    if (auto* p = std::any_cast<props::NavPageProps>(&record))
        s->pane = p->pane;
    GtkWidget* page = flipped_new();
    attach_container_input(page);
    fill(page);
    attach_state(page, PAGE_KEY, s);
    report_sizes(page, node);
    return page;
}

bool nav_insert(GtkWidget* host, GtkWidget* child)
{
    NavState* s = state<NavState>(host, NAV_KEY);
    if (!s)
        return false;
    PageState* page = state<PageState>(child, PAGE_KEY);
    props::Pane pane = page ? page->pane : props::Pane::Content;
    fill(child);
    if (pane == props::Pane::ContentList && s->content_list) {
        s->content_list_child = child;
        remove_from_parent(child);
        gtk_box_append(GTK_BOX(s->content_list), child);
        return true;
    }
    if (pane == props::Pane::Sidebar) {
        s->sidebar_child = child;
        place_sidebar_child(*s);
        if (s->presentation == NavPresentation::Stack)
            show_page(*s, s->visible);
        sync_header(*s);
        return true;
    }
    add_page(*s, child);
    show_page(*s, s->visible < s->pages.size() ? s->visible : 0);
    sync_header(*s);
    return true;
}

bool nav_remove(GtkWidget* host, GtkWidget* child)
{
    NavState* s = state<NavState>(host, NAV_KEY);
    if (!s)
        return false;
    std::erase(s->pages, child);
    if (s->sidebar_child == child)
        s->sidebar_child = nullptr;
    if (s->content_list_child == child)
        s->content_list_child = nullptr;
    remove_from_parent(child);
    return true;
}

bool nav_update(GtkWidget* host, const std::any& patch)
{
    NavState* s = state<NavState>(host, NAV_KEY);
    if (const auto* search = std::any_cast<props::SearchPatch>(&patch); s && search) {
        if (s->search)
            search_update(*s->search, *search);
        return true;
    }
    auto* p = std::any_cast<props::NavPatch>(&patch);
    if (!s || !p)
        return s != nullptr;
    using P = props::NavPatch;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, P::Push>) {
                show_page(*s, s->pages.empty() ? 0 : s->pages.size() - 1);
                s->titles.push_back(v.title);
                sync_header(*s);
            } else if constexpr (std::is_same_v<T, P::Pop>) {
                std::size_t n = s->pages.size();
                show_page(*s, n >= 2 ? n - 2 : 0);
                if (s->titles.size() > 1)
                    s->titles.pop_back();
                // The popped page goes later, with the engine's remove.
                gtk_widget_set_visible(s->header, s->presentation == NavPresentation::Stack && n >= 3);
                gtk_label_set_text(GTK_LABEL(s->header_label), s->titles.back().c_str());
            } else if constexpr (std::is_same_v<T, P::SetTitle>) {
                if (!s->titles.empty())
                    s->titles.back() = v.title;
                sync_header(*s);
            } else if constexpr (std::is_same_v<T, P::Present>) {
                nav_present(*s, v.presentation);
            } else if constexpr (std::is_same_v<T, P::Select>) {
                // An index out of range only moves the remembered one.
                show_page(*s, static_cast<std::size_t>(v.index));
            } else if constexpr (std::is_same_v<T, P::Reorder>) {
                std::vector<GtkWidget*> order;
                for (std::size_t i : v.order)
                    if (i < s->pages.size())
                        order.push_back(s->pages[i]);
                s->pages = std::move(order);
            } else if constexpr (std::is_same_v<T, P::ShowContentList>) {
                if (s->content_list)
                    gtk_widget_set_visible(s->content_list, v.shown);
            }
            // HostVote, the immersive flag and Pushed: nothing here; GTK's
            // stack has no immersive page and its content list is native.
        },
        p->value);
    return true;
}

bool nav_toggle_sidebar(GtkWidget* host)
{
    NavState* s = state<NavState>(host, NAV_KEY);
    if (!s || s->presentation == NavPresentation::Stack || s->presentation == NavPresentation::Tabs)
        return false;
    gtk_widget_set_visible(s->sidebar, !gtk_widget_get_visible(s->sidebar));
    return true;
}

NavView nav_view(GtkWidget* host)
{
    NavView out;
    NavState* s = state<NavState>(host, NAV_KEY);
    if (!s)
        return out;
    out.is_host = true;
    out.pages = s->pages;
    out.shown = GTK_WIDGET(gtk_stack_get_visible_child(GTK_STACK(s->stack)));
    out.header_shown = gtk_widget_get_visible(s->header);
    out.header = s->header;
    out.title = gtk_label_get_text(GTK_LABEL(s->header_label));
    out.sidebar_shown = gtk_widget_get_visible(s->sidebar);
    if (s->search) {
        out.search_bar = s->search->bar;
        out.search_entry = s->search->entry;
        out.search_scopes = s->search->scopes;
        out.search_suggestions = s->search->suggestions;
    }
    return out;
}

// ---- Covers

GtkWidget* make_cover(zub_spec::NodeId node)
{
    auto* s = new CoverState();
    s->node = node;
    GtkWidget* cover = flipped_new();
    attach_container_input(cover);
    fill(cover);
    gtk_widget_set_visible(cover, FALSE);
    attach_state(cover, COVER_KEY, s);
    report_sizes(cover, node);
    return cover;
}

GtkOverlay* overlay_of(GtkWindow* window)
{
    GtkWidget* child = window ? gtk_window_get_child(window) : nullptr;
    return child && GTK_IS_OVERLAY(child) ? GTK_OVERLAY(child) : nullptr;
}

void install_cover_escape(GtkWindow* window)
{
    // Capture phase: the window's topmost cover hears Escape before any
    // focused control inside it does. On the window, not on the cover layer:
    // with no widget focused, keys go to the window alone.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        GTK_WIDGET(window), keys, "key-pressed",
        [window](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType) {
            GtkWidget* overlay = GTK_WIDGET(overlay_of(window));
            if (keyval != GDK_KEY_Escape || !overlay)
                return gboolean { FALSE };
            // A menu open over the window (the menu bar's, a context menu) closes first.
            GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
            if (event && gdk_event_get_surface(event) != gtk_native_get_surface(GTK_NATIVE(window)))
                return gboolean { FALSE };
            GtkWidget* top = nullptr;
            for (GtkWidget* c = gtk_widget_get_first_child(overlay); c; c = gtk_widget_get_next_sibling(c))
                if (auto* s = state<CoverState>(c, COVER_KEY); s && s->presented && gtk_widget_get_visible(c))
                    top = c;
            if (!top)
                return gboolean { FALSE };
            emit(state<CoverState>(top, COVER_KEY)->node, zub_spec::events::Back { false });
            return gboolean { TRUE };
        });
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

bool cover_update(GtkWidget* cover, const std::any& patch, GtkWindow* primary)
{
    CoverState* s = state<CoverState>(cover, COVER_KEY);
    auto* p = std::any_cast<props::CoverPatch>(&patch);
    if (!s || !p)
        return s != nullptr;
    using P = props::CoverPatch;
    if (auto* present = std::get_if<P::Present>(&p->value)) {
        GtkOverlay* overlay = overlay_of(primary);
        if (!overlay)
            return true;
        if (present->background)
            set_surface(cover, present->background, false, 0);
        else
            set_pane_background(cover, true);
        if (!s->presented) {
            cover_presented(primary);
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(primary));
            if (!focus_within(cover))
                s->focus_before = zub_base::GObjectRef<GtkWidget>::ref(focus);
        }
        s->presented = true;
        s->window = primary;
        if (gtk_widget_get_parent(cover) != GTK_WIDGET(overlay)) {
            remove_from_parent(cover);
            gtk_overlay_add_overlay(overlay, cover);
        }
        gtk_widget_set_visible(cover, TRUE);
        // The size it is laid out at; later changes come from its allocation.
        int w = gtk_widget_get_width(GTK_WIDGET(overlay));
        int h = gtk_widget_get_height(GTK_WIDGET(overlay));
        if (w > 0 && h > 0)
            emit(s->node, zub_spec::events::Resized { static_cast<double>(w), static_cast<double>(h) });
    } else if (std::holds_alternative<P::Dismiss>(p->value)) {
        // Out of the cover before it goes.
        if (GtkRoot* root = gtk_widget_get_root(cover); focus_within(cover) || focus_out_of_window(root))
            refocus(root, s->focus_before.get());
        s->focus_before.reset();
        if (s->presented)
            cover_dismissed(s->window);
        s->presented = false;
        s->window = nullptr;
        gtk_widget_set_visible(cover, FALSE);
        remove_from_parent(cover);
        emit(s->node, zub_spec::events::CoverDismissed {});
    }
    // DismissDisabled: the navigation pieces shield dismissal themselves.
    return true;
}

void cover_release(GtkWidget* cover)
{
    CoverState* s = state<CoverState>(cover, COVER_KEY);
    if (s && s->presented) {
        cover_dismissed(s->window);
        s->presented = false;
    }
}

bool is_cover(GtkWidget* w)
{
    return state<CoverState>(w, COVER_KEY) != nullptr;
}

} // namespace zub_toolkit_gtk
