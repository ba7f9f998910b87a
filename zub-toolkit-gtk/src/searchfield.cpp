// The search field: a GtkSearchEntry reporting every change of its text.

#include "internal.hpp"
#include "renderers.hpp"

#include <algorithm>
#include <cmath>

#include <zub_base/panic.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace detail {
zub_geometry::Size text_control_size(GtkWidget* w, zub_spec::Proposal proposal)
{
    int nat_w = 0;
    int nat_h = 0;
    gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
    double width = std::max(proposal.width.value_or(static_cast<double>(nat_w)), 120.0);
    gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, static_cast<int>(width), nullptr, &nat_h, nullptr, nullptr);
    return { width, std::max(std::ceil(static_cast<double>(nat_h)), 22.0) };
}

zub_geometry::Size measure_text_control(zub_spec::Toolkit&, const Handle& view, zub_spec::Proposal proposal)
{
    GtkWidget* w = widget_of(view);
    return w ? text_control_size(w, proposal) : zub_geometry::Size { 120, 22 };
}

void forget_control(zub_spec::Toolkit&, const Handle& view)
{
    if (GtkWidget* w = widget_of(view))
        slots().targets.remove(key(w));
}
} // namespace detail

zub_spec::Renderer search_field_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::SEARCH_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::SearchProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not SearchProps");
        GtkWidget* entry = gtk_search_entry_new();
        if (!p->placeholder.empty())
            g_object_set(G_OBJECT(entry), "placeholder-text", p->placeholder.c_str(), nullptr);
        gtk_editable_set_text(GTK_EDITABLE(entry), p->text.c_str());
        slots().targets.insert(key(entry), node);
        // Every keystroke, not the entry's delayed "search-changed"; Return reports nothing.
        connect<void(GtkEditable*)>(entry, "changed", [node](GtkEditable* e) {
            emit(node, zub_spec::events::TextChanged { gtk_editable_get_text(e) });
        });
        return wrap(entry);
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        if (!w || !GTK_IS_SEARCH_ENTRY(w))
            return;
        std::string text;
        if (const auto* p = std::any_cast<props::SearchPatch>(&patch)) {
            if (std::holds_alternative<props::SearchPatch::Focus>(p->value)) {
                gtk_widget_grab_focus(w);
                return;
            }
            const auto* t = std::get_if<props::SearchPatch::Text>(&p->value);
            if (!t)
                return; // a standalone field has no scopes or suggestions
            text = t->text;
        } else if (const auto* s = std::any_cast<std::string>(&patch)) {
            text = *s;
        } else {
            return;
        }
        PatchScope quiet(w);
        if (text != gtk_editable_get_text(GTK_EDITABLE(w)))
            gtk_editable_set_text(GTK_EDITABLE(w), text.c_str());
    };
    r.measure = &measure_text_control;
    r.release = &forget_control;
    return r;
}

} // namespace zub_toolkit_gtk
