// Pickers. The pop-up is a GtkDropDown over a string list whose popup rows
// draw a separator line above the options the props name; segments are
// grouped toggle buttons in a linked box; radio buttons are grouped check
// buttons in a column. Every handler belongs to the picker's own widget, so
// a patch (which blocks them) is never reported back as a choice.

#include "picker.hpp"

#include <algorithm>
#include <cmath>

#include <zub_base/g_object.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;
using props::PickerPresentation;

namespace {

constexpr const char* PICKER_KEY = "zub-picker";

struct PickerState {
    NodeId node;
    PickerPresentation style = PickerPresentation::PopUp;
    std::vector<std::size_t> separators; // fixed at creation
    GtkStringList* model = nullptr; // pop-up only; owned by the drop-down
    std::vector<GtkWidget*> buttons; // segments or radio buttons
};

PickerState* state(GtkWidget* w)
{
    return w ? static_cast<PickerState*>(g_object_get_data(G_OBJECT(w), PICKER_KEY)) : nullptr;
}

bool has_separator(const PickerState& s, std::size_t index)
{
    return index > 0 && std::find(s.separators.begin(), s.separators.end(), index) != s.separators.end();
}

void report(const PickerState& s, std::size_t index)
{
    emit(s.node, zub_spec::events::Selected { index });
}

// ---- Pop-up

void popup_row_setup(GtkSignalListItemFactory*, GtkListItem* item)
{
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    set_css(label, "label.zub-separated { border-top: 1px solid alpha(currentColor, 0.25); padding-top: 6px; }");
    gtk_list_item_set_child(item, label);
}

GtkWidget* make_popup(PickerState& s, const props::PickerProps& p, GtkWidget*& out)
{
    const char* const* none = nullptr;
    s.model = gtk_string_list_new(none);
    for (const auto& title : p.titles)
        gtk_string_list_append(s.model, title.c_str());
    GtkWidget* drop = gtk_drop_down_new(G_LIST_MODEL(s.model), nullptr);
    out = drop;
    PickerState* st = &s;
    // Popup rows: a line above each option a separator precedes. The rows'
    // handlers are no input, so a patch does not block them.
    auto factory = zub_base::adopt_object(gtk_signal_list_item_factory_new());
    GtkListItemFactory* rows = factory.get();
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(nullptr, rows, "setup", [](GtkSignalListItemFactory* f, GtkListItem* i) {
        popup_row_setup(f, i);
    });
    connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        nullptr, rows, "bind", [st](GtkSignalListItemFactory*, GtkListItem* item) {
            GtkWidget* label = gtk_list_item_get_child(item);
            auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
            gtk_label_set_text(GTK_LABEL(label), text ? gtk_string_object_get_string(text) : "");
            if (has_separator(*st, gtk_list_item_get_position(item)))
                gtk_widget_add_css_class(label, "zub-separated");
            else
                gtk_widget_remove_css_class(label, "zub-separated");
        });
    gtk_drop_down_set_list_factory(GTK_DROP_DOWN(drop), rows);
    guint selected = p.selected < p.titles.size() ? static_cast<guint>(p.selected) : GTK_INVALID_LIST_POSITION;
    gtk_drop_down_set_selected(GTK_DROP_DOWN(drop), selected);
    connect<void(GObject*, GParamSpec*)>(drop, "notify::selected", [st](GObject* object, GParamSpec*) {
        guint index = gtk_drop_down_get_selected(GTK_DROP_DOWN(object));
        if (index != GTK_INVALID_LIST_POSITION)
            report(*st, index);
    });
    return drop;
}

void refill_popup(GtkWidget* drop, PickerState& s, const std::vector<std::string>& titles)
{
    guint current = gtk_drop_down_get_selected(GTK_DROP_DOWN(drop));
    std::size_t keep = current == GTK_INVALID_LIST_POSITION ? 0 : current;
    std::vector<const char*> items;
    for (const auto& t : titles)
        items.push_back(t.c_str());
    items.push_back(nullptr);
    gtk_string_list_splice(s.model, 0, g_list_model_get_n_items(G_LIST_MODEL(s.model)), items.data());
    guint selected = titles.empty() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(std::min(keep, titles.size() - 1));
    gtk_drop_down_set_selected(GTK_DROP_DOWN(drop), selected);
}

// ---- Segments and radio buttons

GtkWidget* new_choice(GtkWidget* owner, PickerState& s, const std::string& title, std::size_t index)
{
    GtkWidget* b = s.style == PickerPresentation::Segmented ? gtk_toggle_button_new_with_label(title.c_str())
                                                            : gtk_check_button_new_with_label(title.c_str());
    PickerState* st = &s;
    connect<void(GtkWidget*)>(owner, b, "toggled", [st, index](GtkWidget* button) {
        bool on = GTK_IS_TOGGLE_BUTTON(button) ? gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))
                                               : gtk_check_button_get_active(GTK_CHECK_BUTTON(button));
        if (on)
            report(*st, index);
    });
    return b;
}

bool choice_active(GtkWidget* b)
{
    return GTK_IS_TOGGLE_BUTTON(b) ? gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b)) != FALSE
                                   : gtk_check_button_get_active(GTK_CHECK_BUTTON(b)) != FALSE;
}

void set_choice_active(GtkWidget* b, bool on)
{
    if (GTK_IS_TOGGLE_BUTTON(b))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    else
        gtk_check_button_set_active(GTK_CHECK_BUTTON(b), on);
}

void join_group(PickerState& s, GtkWidget* b)
{
    if (s.buttons.empty())
        return;
    GtkWidget* first = s.buttons.front();
    if (GTK_IS_TOGGLE_BUTTON(b))
        gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(b), GTK_TOGGLE_BUTTON(first));
    else
        gtk_check_button_set_group(GTK_CHECK_BUTTON(b), GTK_CHECK_BUTTON(first));
}

void append_choice(GtkWidget* box, PickerState& s, const std::string& title)
{
    GtkWidget* b = new_choice(box, s, title, s.buttons.size());
    join_group(s, b);
    if (!s.buttons.empty())
        gtk_widget_set_sensitive(b, gtk_widget_get_sensitive(s.buttons.front()));
    gtk_box_append(GTK_BOX(box), b);
    s.buttons.push_back(b);
}

void set_choice_title(GtkWidget* b, const std::string& title)
{
    if (GTK_IS_TOGGLE_BUTTON(b))
        gtk_button_set_label(GTK_BUTTON(b), title.c_str());
    else
        gtk_check_button_set_label(GTK_CHECK_BUTTON(b), title.c_str());
}

std::optional<std::string> choice_title(GtkWidget* b)
{
    const char* t = GTK_IS_TOGGLE_BUTTON(b) ? gtk_button_get_label(GTK_BUTTON(b))
                                            : gtk_check_button_get_label(GTK_CHECK_BUTTON(b));
    if (!t)
        return std::nullopt;
    return std::string(t);
}

std::optional<std::size_t> selected_choice(const PickerState& s)
{
    for (std::size_t i = 0; i < s.buttons.size(); ++i)
        if (choice_active(s.buttons[i]))
            return i;
    return std::nullopt;
}

void select_choice(PickerState& s, std::size_t index)
{
    if (index >= s.buttons.size())
        return;
    set_choice_active(s.buttons[index], true);
}

void reshape_choices(GtkWidget* box, PickerState& s, const std::vector<std::string>& titles)
{
    auto keep = selected_choice(s);
    for (std::size_t j = 0; j < titles.size(); ++j) {
        if (j < s.buttons.size())
            set_choice_title(s.buttons[j], titles[j]);
        else
            append_choice(box, s, titles[j]);
    }
    while (s.buttons.size() > titles.size()) {
        gtk_box_remove(GTK_BOX(box), s.buttons.back());
        s.buttons.pop_back();
    }
    // Segments keep their choice where it still exists (else the last);
    // radio buttons keep their states.
    if (s.style == PickerPresentation::Segmented && !titles.empty())
        select_choice(s, std::min(keep.value_or(0), titles.size() - 1));
}

void set_enabled(GtkWidget* w, PickerState& s, bool enabled)
{
    if (s.style == PickerPresentation::Radio) {
        for (GtkWidget* b : s.buttons)
            gtk_widget_set_sensitive(b, enabled);
        return;
    }
    gtk_widget_set_sensitive(w, enabled);
}

} // namespace

GtkWidget* make_picker(const props::PickerProps& p, NodeId node)
{
    auto* s = new PickerState();
    s->node = node;
    s->style = p.presentation;
    s->separators = p.separators;
    GtkWidget* view = nullptr;
    if (p.presentation == PickerPresentation::PopUp) {
        make_popup(*s, p, view);
    } else {
        bool segmented = p.presentation == PickerPresentation::Segmented;
        view = gtk_box_new(segmented ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, segmented ? 0 : 4);
        if (segmented)
            gtk_widget_add_css_class(view, "linked");
        gtk_widget_set_halign(view, GTK_ALIGN_START);
        for (const auto& title : p.titles)
            append_choice(view, *s, title);
        PatchScope quiet(view);
        if (p.selected < s->buttons.size())
            select_choice(*s, p.selected);
    }
    g_object_set_data_full(G_OBJECT(view), PICKER_KEY, s, [](gpointer d) { delete static_cast<PickerState*>(d); });
    slots().targets.insert(key(view), node);
    if (!p.enabled)
        set_enabled(view, *s, false);
    return view;
}

void picker_update(GtkWidget* w, const std::any& patch)
{
    PickerState* s = state(w);
    const auto* p = std::any_cast<props::PickerPatch>(&patch);
    if (!s || !p)
        return;
    PatchScope quiet(w);
    if (const auto* sel = std::get_if<props::PickerPatch::Selected>(&p->value)) {
        if (s->style == PickerPresentation::PopUp) {
            // An index past the options asks for an option that is not there: none is shown.
            guint n = g_list_model_get_n_items(G_LIST_MODEL(s->model));
            guint want = sel->index < n ? static_cast<guint>(sel->index) : GTK_INVALID_LIST_POSITION;
            if (gtk_drop_down_get_selected(GTK_DROP_DOWN(w)) != want)
                gtk_drop_down_set_selected(GTK_DROP_DOWN(w), want);
        } else if (selected_choice(*s) != sel->index) {
            select_choice(*s, sel->index);
        }
    } else if (const auto* o = std::get_if<props::PickerPatch::Options>(&p->value)) {
        if (s->style == PickerPresentation::PopUp)
            refill_popup(w, *s, o->titles);
        else
            reshape_choices(w, *s, o->titles);
    } else if (const auto* e = std::get_if<props::PickerPatch::Enabled>(&p->value)) {
        set_enabled(w, *s, e->enabled);
    }
}

zub_geometry::Size picker_measure(GtkWidget* w)
{
    int nat_w = 0;
    int nat_h = 0;
    gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
    gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, nat_w, nullptr, &nat_h, nullptr, nullptr);
    return { std::max(std::ceil(static_cast<double>(nat_w)), 60.0), std::max(std::ceil(static_cast<double>(nat_h)), 22.0) };
}

std::optional<PickerReading> picker_reading(GtkWidget* w)
{
    PickerState* s = state(w);
    if (!s)
        return std::nullopt;
    PickerReading out;
    if (s->style == PickerPresentation::PopUp) {
        guint index = gtk_drop_down_get_selected(GTK_DROP_DOWN(w));
        if (index != GTK_INVALID_LIST_POSITION)
            if (const char* t = gtk_string_list_get_string(s->model, index))
                out.title = t;
        out.enabled = gtk_widget_get_sensitive(w) != FALSE;
        return out;
    }
    if (auto index = selected_choice(*s))
        out.title = choice_title(s->buttons[*index]);
    if (s->style == PickerPresentation::Segmented) {
        out.enabled = gtk_widget_get_sensitive(w) != FALSE;
        return out;
    }
    for (GtkWidget* b : s->buttons) {
        bool on = gtk_widget_get_sensitive(b) != FALSE;
        if (b == s->buttons.front()) {
            out.enabled = on;
        } else if (out.enabled != on) {
            out.enabled.reset();
            break;
        }
    }
    return out;
}

std::vector<std::string> picker_menu(GtkWidget* w)
{
    std::vector<std::string> out;
    PickerState* s = state(w);
    if (!s || !s->model)
        return out;
    guint n = g_list_model_get_n_items(G_LIST_MODEL(s->model));
    for (guint i = 0; i < n; ++i) {
        if (has_separator(*s, i))
            out.emplace_back();
        out.emplace_back(gtk_string_list_get_string(s->model, i));
    }
    return out;
}

std::vector<GtkWidget*> picker_buttons(GtkWidget* w)
{
    PickerState* s = state(w);
    return s ? s->buttons : std::vector<GtkWidget*> {};
}

} // namespace zub_toolkit_gtk
