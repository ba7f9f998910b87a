// Window toolbars. GTK 4.8 has no toolbar: each window's title bar becomes a
// GtkHeaderBar whose start, title and end areas hold the delivered items in
// column and placement order. The mirror of delivered items stays exact, so
// ids, order, events and patches are those of the toolbar service. A search
// item shows its suggestions in a popover under its entry.

#include "toolbar.hpp"
#include "chrome.hpp"
#include "menus.hpp"
#include "suggestion_popover.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include <fmt/core.h>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarItemKind;
using zub_spec::ToolbarValue;

namespace {

constexpr const char* TOOLBAR_KEY = "zub-toolbar";
constexpr std::chrono::milliseconds SETTLE { 120 };

struct WinToolbar {
    Gtk::State* state = nullptr;
    GtkWindow* window = nullptr;
    zub_spec::ToolbarMirror mirror;
    zub_base::GObjectRef<GtkWidget> bar; // the header bar, held while shown
    std::uint64_t number = 0;
    std::map<std::string, zub_base::GObjectRef<GtkWidget>> widgets; // id → item widget
    std::map<std::string, std::string> last_text; // search items: the text last reported or set
    std::size_t covers = 0;
};

std::optional<std::chrono::steady_clock::time_point>& settles_at()
{
    thread_local std::optional<std::chrono::steady_clock::time_point> at;
    return at;
}

WinToolbar* record_of(GtkWindow* window)
{
    return window ? static_cast<WinToolbar*>(g_object_get_data(G_OBJECT(window), TOOLBAR_KEY)) : nullptr;
}

void drop_record(gpointer data)
{
    zub_process::ffi_guard::contain([&] { delete static_cast<WinToolbar*>(data); });
}

void emit_value(std::uint64_t action, ToolbarValue value)
{
    emit(zub_spec::NodeId::none(), zub_spec::events::ToolbarChanged { std::move(value), action });
}

GtkWidget* icon_image(const std::optional<zub_spec::Icon>& icon)
{
    if (!icon)
        return nullptr;
    auto p = zub_base::adopt_object(icon_paintable(*icon, 16));
    if (!p)
        return nullptr;
    return gtk_image_new_from_paintable(p.get());
}

// Reports a search field's text unless it is what was last reported or set.
void send_text(WinToolbar* rec, const std::string& id, std::uint64_t action, const std::string& text)
{
    auto& last = rec->last_text[id];
    if (last == text)
        return;
    last = text;
    emit_value(action, ToolbarValue { ToolbarValue::Text { text } });
}

void submit_text(WinToolbar* rec, const std::string& id, std::uint64_t action, const std::string& text)
{
    send_text(rec, id, action, text);
    emit_value(action, ToolbarValue { ToolbarValue::Submit { text } });
}

GtkWidget* make_widget(WinToolbar* rec, const ToolbarItem& item)
{
    GtkWidget* w = nullptr;
    std::uint64_t action = item.action;
    std::string id = item.id;
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, ToolbarItemKind::Toggle>) {
                w = gtk_toggle_button_new();
                if (GtkWidget* image = icon_image(item.icon))
                    gtk_button_set_child(GTK_BUTTON(w), image);
                else
                    gtk_button_set_label(GTK_BUTTON(w), item.title.c_str());
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), kind.on);
                if (action != 0)
                    connect<void(GtkToggleButton*)>(w, "toggled", [action](GtkToggleButton* b) {
                        emit_value(action, ToolbarValue { ToolbarValue::Toggle { gtk_toggle_button_get_active(b) != FALSE } });
                    });
            } else if constexpr (std::is_same_v<K, ToolbarItemKind::Menu>) {
                w = gtk_menu_button_new();
                auto menu = zub_base::adopt_object(build_menu(*rec->state, kind.items));
                gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(w), G_MENU_MODEL(menu.get()));
                if (GtkWidget* image = icon_image(item.icon))
                    gtk_menu_button_set_child(GTK_MENU_BUTTON(w), image);
                else
                    gtk_menu_button_set_label(GTK_MENU_BUTTON(w), item.title.c_str());
            } else if constexpr (std::is_same_v<K, ToolbarItemKind::Search>) {
                w = gtk_search_entry_new();
                gtk_editable_set_text(GTK_EDITABLE(w), kind.text.c_str());
                if (!kind.placeholder.empty())
                    g_object_set(w, "placeholder-text", kind.placeholder.c_str(), nullptr);
                rec->last_text[id] = kind.text;
                if (action != 0) {
                    connect<void(GtkEditable*)>(w, "changed", [rec, id, action](GtkEditable* e) {
                        send_text(rec, id, action, gtk_editable_get_text(e));
                    });
                    connect<void(GtkSearchEntry*)>(w, "activate", [rec, id, action](GtkSearchEntry* e) {
                        submit_text(rec, id, action, gtk_editable_get_text(GTK_EDITABLE(e)));
                    });
                }
                // A chosen suggestion fills the field (reported as typing is) and is submitted as Enter does.
                GtkWidget* entry = w;
                attach_suggestions(w, rec->window, kind.suggestions, [rec, id, action, entry](const std::string& text) {
                    {
                        // Set in one step: the entry would report the emptied field on the way.
                        PatchScope quiet(entry);
                        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
                        gtk_editable_set_position(GTK_EDITABLE(entry), -1);
                    }
                    put_suggestions_away(entry);
                    if (action != 0)
                        submit_text(rec, id, action, text);
                });
            } else if constexpr (std::is_same_v<K, ToolbarItemKind::Segmented>) {
                // Linked toggle buttons in one group: one segment chosen at a time.
                w = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
                gtk_widget_add_css_class(w, "linked");
                GtkWidget* first = nullptr;
                for (std::size_t i = 0; i < kind.segments.size(); ++i) {
                    const auto& seg = kind.segments[i];
                    GtkWidget* b = gtk_toggle_button_new();
                    if (GtkWidget* image = icon_image(seg.icon))
                        gtk_button_set_child(GTK_BUTTON(b), image);
                    else
                        gtk_button_set_label(GTK_BUTTON(b), seg.label.c_str());
                    set_tooltip(b, seg.label.c_str());
                    if (first)
                        gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(b), GTK_TOGGLE_BUTTON(first));
                    else
                        first = b;
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == kind.selected);
                    if (action != 0)
                        connect<void(GtkToggleButton*)>(w, b, "toggled", [action, i](GtkToggleButton* t) {
                            if (gtk_toggle_button_get_active(t))
                                emit_value(action, ToolbarValue { ToolbarValue::Select { i } });
                        });
                    gtk_box_append(GTK_BOX(w), b);
                }
            } else if constexpr (std::is_same_v<K, ToolbarItemKind::Label>) {
                w = gtk_label_new(item.title.c_str());
            } else if constexpr (std::is_same_v<K, ToolbarItemKind::Space>) {
                w = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
                gtk_widget_set_size_request(w, 12, -1);
            } else {
                w = gtk_button_new();
                if (GtkWidget* image = icon_image(item.icon))
                    gtk_button_set_child(GTK_BUTTON(w), image);
                else
                    gtk_button_set_label(GTK_BUTTON(w), item.title.c_str());
                if (action != 0)
                    connect<void(GtkButton*)>(w, "clicked", [action](GtkButton*) {
                        emit(zub_spec::NodeId::none(), zub_spec::events::MenuCommand { action });
                    });
            }
        },
        item.kind.value);
    gtk_widget_set_name(w, item.id.c_str());
    const std::string& tip = item.tooltip ? *item.tooltip : item.title;
    if (!tip.empty() && !std::holds_alternative<ToolbarItemKind::Segmented>(item.kind.value))
        set_tooltip(w, tip.c_str());
    gtk_widget_set_sensitive(w, item.enabled);
    g_object_ref_sink(w);
    return w;
}

GtkWidget* widget_for(WinToolbar* rec, const ToolbarItem& item)
{
    auto it = rec->widgets.find(item.id);
    if (it == rec->widgets.end())
        it = rec->widgets.emplace(item.id, zub_base::adopt_object(make_widget(rec, item))).first;
    return it->second.get();
}

void unparent_items(WinToolbar* rec)
{
    for (auto& [id, held] : rec->widgets) {
        GtkWidget* w = held.get();
        if (GtkWidget* parent = gtk_widget_get_parent(w)) {
            if (GTK_IS_BOX(parent))
                gtk_box_remove(GTK_BOX(parent), w);
            else if (rec->bar)
                gtk_header_bar_remove(GTK_HEADER_BAR(rec->bar.get()), w);
        }
    }
}

// Sidebar, list, detail and then window-wide columns; within them leading
// items at the start, the middle group as the title, trailing ones at the end.
void lay_out(WinToolbar* rec)
{
    if (!rec->bar)
        return;
    unparent_items(rec);
    GtkHeaderBar* bar = GTK_HEADER_BAR(rec->bar.get());
    auto title_box = [bar] {
        GtkWidget* title = gtk_header_bar_get_title_widget(bar);
        if (!title) {
            title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            gtk_header_bar_set_title_widget(bar, title);
        }
        return title;
    };
    if (rec->covers > 0) {
        title_box(); // a cover over the window shows an empty bar
        return;
    }
    std::vector<GtkWidget*> start, middle, end;
    for (zub_spec::ToolbarColumn column : { 1, 2, 3, 0 }) {
        for (const auto& item : rec->mirror.items()) {
            if (item.column != column)
                continue;
            GtkWidget* w = widget_for(rec, item);
            switch (zub_spec::placement_group(item.placement)) {
            case zub_spec::PlacementGroup::Leading: start.push_back(w); break;
            case zub_spec::PlacementGroup::Centre: middle.push_back(w); break;
            case zub_spec::PlacementGroup::Trailing: end.push_back(w); break;
            }
        }
    }
    for (GtkWidget* w : start)
        gtk_header_bar_pack_start(GTK_HEADER_BAR(rec->bar.get()), w);
    // Without items of its own in the middle the bar shows the window's title there.
    if (middle.empty())
        gtk_header_bar_set_title_widget(bar, nullptr);
    for (GtkWidget* w : middle)
        gtk_box_append(GTK_BOX(title_box()), w);
    // pack_end fills from the right edge inwards.
    for (auto it = end.rbegin(); it != end.rend(); ++it)
        gtk_header_bar_pack_end(GTK_HEADER_BAR(rec->bar.get()), *it);
}

WinToolbar* ensure_record(GtkWindow* window)
{
    if (WinToolbar* rec = record_of(window))
        return rec;
    auto* rec = new WinToolbar();
    rec->window = window;
    g_object_set_data_full(G_OBJECT(window), TOOLBAR_KEY, rec, &drop_record);
    return rec;
}

void forget_widget(WinToolbar* rec, const std::string& id)
{
    auto it = rec->widgets.find(id);
    if (it == rec->widgets.end())
        return;
    auto held = std::move(it->second);
    rec->widgets.erase(it);
    GtkWidget* w = held.get();
    if (GtkWidget* parent = gtk_widget_get_parent(w)) {
        if (GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), w);
        else if (rec->bar)
            gtk_header_bar_remove(GTK_HEADER_BAR(rec->bar.get()), w);
    }
}

bool bar_in_use(GtkWidget* bar)
{
    const char* name = gtk_widget_get_name(bar);
    return name && std::string_view(name).starts_with("zub.toolbar.");
}

// The header bar stays the window's title bar (GTK wants it set before the
// window is realised): an empty toolbar leaves the plain title bar of a
// standard window, and no bar on other windows.
void detach_bar(WinToolbar* rec)
{
    if (!rec->bar || !bar_in_use(rec->bar.get()))
        return;
    unparent_items(rec);
    gtk_widget_set_name(rec->bar.get(), "");
    gtk_widget_set_visible(rec->bar.get(), standard_title_bar(rec->window));
}

} // namespace

void Gtk::edit_toolbar(const zub_spec::Handle& root, const std::vector<zub_spec::ToolbarOp>& ops)
{
    WindowRecord* win = window_of(*m, root);
    if (!win || win->closed)
        return;
    WinToolbar* rec = ensure_record(win->window);
    rec->state = m.get();
    for (const auto& op : ops) {
        if (auto* remove = std::get_if<zub_spec::ToolbarOp::Remove>(&op.value)) {
            forget_widget(rec, remove->id);
            rec->last_text.erase(remove->id);
        } else if (auto* insert = std::get_if<zub_spec::ToolbarOp::Insert>(&op.value)) {
            // An item inserted again is built anew from its new record.
            forget_widget(rec, insert->item.id);
        }
        rec->mirror.apply(op);
    }
    if (rec->mirror.items().empty()) {
        detach_bar(rec);
    } else {
        if (!rec->bar) {
            GtkWidget* bar = gtk_window_get_titlebar(rec->window);
            if (!bar || !GTK_IS_HEADER_BAR(bar)) {
                bar = gtk_header_bar_new();
                gtk_window_set_titlebar(rec->window, bar);
            }
            rec->bar = zub_base::GObjectRef<GtkWidget>::ref(bar);
        }
        if (!bar_in_use(rec->bar.get())) {
            rec->number = m->next_bar++;
            gtk_widget_set_name(rec->bar.get(), fmt::format("zub.toolbar.{}", rec->number).c_str());
            gtk_widget_set_visible(rec->bar.get(), TRUE);
        }
        lay_out(rec);
    }
    settles_at() = std::chrono::steady_clock::now() + SETTLE;
}

void Gtk::update_toolbar(const zub_spec::Handle& root, const zub_spec::ToolbarPatch& patch)
{
    WindowRecord* win = window_of(*m, root);
    WinToolbar* rec = win ? record_of(win->window) : nullptr;
    if (!rec || !rec->mirror.patch(patch))
        return;
    using P = zub_spec::ToolbarPatch;
    if (auto* t = std::get_if<P::Text>(&patch.value))
        rec->last_text[t->id] = t->text; // set by the model: not reported back
    auto it = rec->widgets.find(patch.id());
    if (it == rec->widgets.end())
        return;
    GtkWidget* w = it->second.get();
    PatchScope quiet(w);
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, P::Focus>) {
                if (GTK_IS_SEARCH_ENTRY(w)) {
                    gtk_widget_grab_focus(w);
                    gtk_editable_select_region(GTK_EDITABLE(w), 0, -1);
                }
            } else if constexpr (std::is_same_v<T, P::Text>) {
                if (GTK_IS_SEARCH_ENTRY(w) && p.text != gtk_editable_get_text(GTK_EDITABLE(w)))
                    gtk_editable_set_text(GTK_EDITABLE(w), p.text.c_str());
            } else if constexpr (std::is_same_v<T, P::On>) {
                if (GTK_IS_TOGGLE_BUTTON(w))
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), p.on);
            } else if constexpr (std::is_same_v<T, P::Select>) {
                std::size_t i = 0;
                for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c), ++i)
                    if (i == p.index && GTK_IS_TOGGLE_BUTTON(c))
                        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), TRUE);
            } else if constexpr (std::is_same_v<T, P::Enabled>) {
                gtk_widget_set_sensitive(w, p.enabled);
            } else if constexpr (std::is_same_v<T, P::Relabel>) {
                if (GTK_IS_LABEL(w))
                    gtk_label_set_text(GTK_LABEL(w), p.title.c_str());
                else if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
                    gtk_button_set_label(GTK_BUTTON(w), p.title.c_str());
                else if (GTK_IS_MENU_BUTTON(w) && gtk_menu_button_get_label(GTK_MENU_BUTTON(w)))
                    gtk_menu_button_set_label(GTK_MENU_BUTTON(w), p.title.c_str());
                const std::string& tip = p.tooltip ? *p.tooltip : p.title;
                set_tooltip(w, tip.empty() ? nullptr : tip.c_str());
            } else if constexpr (std::is_same_v<T, P::Placeholder>) {
                if (GTK_IS_SEARCH_ENTRY(w))
                    g_object_set(w, "placeholder-text", p.placeholder.c_str(), nullptr);
            } else if constexpr (std::is_same_v<T, P::Suggestions>) {
                set_popover_suggestions(w, p.suggestions);
            }
        },
        patch.value);
}

bool chrome_settled()
{
    auto& at = settles_at();
    if (!at)
        return true;
    if (std::chrono::steady_clock::now() < *at)
        return false;
    at.reset();
    return true;
}

bool Gtk::ui_idle()
{
    return chrome_settled();
}

void cover_presented(GtkWindow* window)
{
    if (!window)
        return;
    WinToolbar* rec = ensure_record(window);
    ++rec->covers;
    lay_out(rec);
}

void cover_dismissed(GtkWindow* window)
{
    if (WinToolbar* rec = record_of(window)) {
        if (rec->covers > 0)
            --rec->covers;
        lay_out(rec);
    }
}

std::vector<zub_spec::ToolbarItem> toolbar_mirror(GtkWindow* window)
{
    WinToolbar* rec = record_of(window);
    return rec ? rec->mirror.items() : std::vector<zub_spec::ToolbarItem> {};
}

} // namespace zub_toolkit_gtk
