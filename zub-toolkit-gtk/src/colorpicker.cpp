// The colour picker: a GtkColorButton, whose dialog reports the chosen
// colour as its four sRGB components.

#include "internal.hpp"
#include "renderers.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/core.h>

#include <zub_base/panic.hpp>
#include <zub_geometry/color.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// GDK keeps components as floats: report the decimal the float stands for
// (0.3, not 0.30000001192092896).
double component(float v)
{
    return std::stod(fmt::format("{}", v));
}

GdkRGBA rgba(double r, double g, double b, double a)
{
    auto f = [](double v) { return static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); };
    return { f(r), f(g), f(b), f(a) };
}

GtkWidget* make(const props::ColorProps& p, NodeId node)
{
    GdkRGBA color = rgba(p.red, p.green, p.blue, p.alpha);
    GtkWidget* button = gtk_color_button_new_with_rgba(&color);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(button), p.supports_alpha);
    if (!p.title.empty())
        gtk_color_button_set_title(GTK_COLOR_BUTTON(button), p.title.c_str());
    slots().targets.insert(key(button), node);
    connect<void(GtkColorButton*)>(button, "color-set", [node](GtkColorButton* b) {
        GdkRGBA c;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(b), &c);
        zub_geometry::Color chosen { component(c.red), component(c.green), component(c.blue), component(c.alpha) };
        emit(node, zub_spec::events::Custom { chosen.to_string(), zub_spec::events::COLOR_PICKER_VALUE, 0 });
    });
    return button;
}

G_GNUC_END_IGNORE_DEPRECATIONS

} // namespace

zub_spec::Renderer color_picker_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::COLOR_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::ColorProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not ColorProps");
        return wrap(make(*p, node));
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        const auto* c = std::any_cast<zub_geometry::Color>(&patch);
        if (!c || !w || !GTK_IS_COLOR_BUTTON(w))
            return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkRGBA want = rgba(c->r, c->g, c->b, c->a);
        GdkRGBA shown;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(w), &shown);
        if (gdk_rgba_equal(&want, &shown))
            return;
        PatchScope quiet(w);
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(w), &want);
        G_GNUC_END_IGNORE_DEPRECATIONS
    };
    r.measure = [](zub_spec::Toolkit&, const Handle& view, zub_spec::Proposal) {
        GtkWidget* w = widget_of(view);
        int nat_w = 0;
        int nat_h = 0;
        if (w) {
            gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
            gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, nat_w, nullptr, &nat_h, nullptr, nullptr);
        }
        return zub_geometry::Size { std::max(std::ceil(static_cast<double>(nat_w)), 44.0),
                                    std::max(std::ceil(static_cast<double>(nat_h)), 24.0) };
    };
    r.release = &forget_control;
    return r;
}

} // namespace zub_toolkit_gtk
