// The stepper: a GtkSpinButton (number field and arrows in one widget)
// showing a fixed number of decimals and reporting each settled value.

#include "internal.hpp"
#include "renderers.hpp"

#include <algorithm>
#include <cmath>

#include <zub_base/panic.hpp>
#include <zub_geometry/color.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace {

constexpr const char* STEPPER_KEY = "zub-stepper";

GtkWidget* make(const props::StepperProps& p, NodeId node)
{
    // A range whose minimum exceeds its maximum holds only the minimum.
    double low = p.min;
    double high = std::max(p.min, p.max);
    double step = p.step > 0 ? p.step : 1;
    GtkAdjustment* adjustment = gtk_adjustment_new(std::clamp(p.value, low, high), low, high, step, step * 10, 0);
    GtkWidget* spin = gtk_spin_button_new(adjustment, step, std::min<std::uint32_t>(p.decimals, 20));
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), FALSE);
    gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(spin), FALSE);
    // Text that is not a number reads as 0 and is clamped like any other entry.
    gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_ALWAYS);
    g_object_set_data(G_OBJECT(spin), STEPPER_KEY, GINT_TO_POINTER(1));
    slots().targets.insert(key(spin), node);
    connect<void(GtkSpinButton*)>(spin, "value-changed", [node](GtkSpinButton* s) {
        emit(node, zub_spec::events::Custom { zub_geometry::shortest_decimal(gtk_spin_button_get_value(s)),
                                              zub_spec::events::STEPPER_VALUE, 0 });
    });
    return spin;
}

bool is_stepper(GtkWidget* w)
{
    return w && GTK_IS_SPIN_BUTTON(w) && g_object_get_data(G_OBJECT(w), STEPPER_KEY);
}

} // namespace

zub_spec::Renderer stepper_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::STEPPER_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::StepperProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not StepperProps");
        return wrap(make(*p, node));
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        const auto* v = std::any_cast<double>(&patch);
        if (!is_stepper(w) || !v)
            return;
        PatchScope quiet(w);
        if (gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) != *v)
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), *v);
    };
    r.measure = [](zub_spec::Toolkit&, const Handle& view, zub_spec::Proposal) {
        GtkWidget* w = widget_of(view);
        if (!is_stepper(w))
            return zub_geometry::Size { 96, 24 };
        int nat_w = 0;
        int nat_h = 0;
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
        gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, nat_w, nullptr, &nat_h, nullptr, nullptr);
        return zub_geometry::Size { std::ceil(static_cast<double>(nat_w)),
                                    std::max(std::ceil(static_cast<double>(nat_h)), 22.0) };
    };
    return r;
}

} // namespace zub_toolkit_gtk
