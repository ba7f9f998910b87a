// The combo box: a GtkComboBoxText with an entry that completes from the
// items. Typing and choosing an item both report the entry's text.

#include "internal.hpp"
#include "renderers.hpp"

#include <string>

#include <zub_base/g_object.hpp>
#include <zub_base/panic.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace {

constexpr const char* REPORTED_KEY = "zub-combo-reported";
constexpr const char* PENDING_KEY = "zub-combo-pending";

// The text last reported or set by the model.
std::string* reported(GtkWidget* combo)
{
    return static_cast<std::string*>(g_object_get_data(G_OBJECT(combo), REPORTED_KEY));
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkWidget* entry_of(GtkWidget* combo)
{
    return gtk_combo_box_get_child(GTK_COMBO_BOX(combo));
}

void set_items(GtkWidget* combo, const std::vector<std::string>& items)
{
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const auto& item : items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
}

GtkWidget* make(const props::ComboProps& p, NodeId node)
{
    GtkWidget* combo = gtk_combo_box_text_new_with_entry();
    set_items(combo, p.items);
    GtkWidget* entry = entry_of(combo);
    if (!p.placeholder.empty())
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), p.placeholder.c_str());
    gtk_editable_set_text(GTK_EDITABLE(entry), p.text.c_str());
    auto completion = zub_base::adopt_object(gtk_entry_completion_new());
    gtk_entry_completion_set_model(completion.get(), gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
    gtk_entry_completion_set_text_column(completion.get(), 0);
    gtk_entry_completion_set_inline_completion(completion.get(), TRUE);
    gtk_entry_completion_set_popup_completion(completion.get(), FALSE);
    gtk_entry_set_completion(GTK_ENTRY(entry), completion.get());
    slots().targets.insert(key(combo), node);
    g_object_set_data_full(G_OBJECT(combo), REPORTED_KEY, new std::string(p.text),
                           [](gpointer d) { delete static_cast<std::string*>(d); });
    // A chosen item becomes the entry's text, so one handler reports both.
    // Choosing replaces the text in two steps (emptied, then the item): the
    // report waits for the end of the turn and tells only a new text.
    NativeHandle h = key(combo);
    connect<void(GtkEditable*)>(combo, entry, "changed", [node, h, combo](GtkEditable*) {
        if (g_object_get_data(G_OBJECT(combo), PENDING_KEY))
            return;
        g_object_set_data(G_OBJECT(combo), PENDING_KEY, GINT_TO_POINTER(1));
        add_idle([node, h, held = zub_base::GObjectRef<GtkWidget>::ref(combo)] {
            GtkWidget* combo = held.get();
            if (slots().targets.contains(h)) {
                g_object_set_data(G_OBJECT(combo), PENDING_KEY, nullptr);
                std::string now = gtk_editable_get_text(GTK_EDITABLE(entry_of(combo)));
                if (now != *reported(combo)) {
                    *reported(combo) = now;
                    emit(node, zub_spec::events::TextChanged { std::move(now) });
                }
            }
        });
    });
    return combo;
}

G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace

zub_spec::Renderer combo_box_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::COMBO_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::ComboProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not ComboProps");
        return wrap(make(*p, node));
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        const auto* p = std::any_cast<props::ComboPatch>(&patch);
        if (!p || !w || !GTK_IS_COMBO_BOX_TEXT(w))
            return;
        PatchScope quiet(w);
        GtkWidget* entry = entry_of(w);
        if (const auto* items = std::get_if<props::ComboPatch::Items>(&p->value)) {
            // New items leave the typed text alone.
            std::string typed = gtk_editable_get_text(GTK_EDITABLE(entry));
            set_items(w, items->items);
            if (typed != gtk_editable_get_text(GTK_EDITABLE(entry)))
                gtk_editable_set_text(GTK_EDITABLE(entry), typed.c_str());
        } else if (const auto* t = std::get_if<props::ComboPatch::Text>(&p->value)) {
            if (t->text != gtk_editable_get_text(GTK_EDITABLE(entry)))
                gtk_editable_set_text(GTK_EDITABLE(entry), t->text.c_str());
            // The model's text is no news to report back.
            if (std::string* last = reported(w))
                *last = t->text;
        }
    };
    r.measure = &measure_text_control;
    r.release = &forget_control;
    return r;
}

} // namespace zub_toolkit_gtk
