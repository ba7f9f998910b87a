// The date and time pickers. A date is a GtkCalendar, shown in a popover of
// a button that names the date, or in place for the graphical style; a time
// is linked spin buttons for hour, minute and (when asked) second. Dates are
// calendar dates and times are times of day, whatever the local time zone.

#include "internal.hpp"
#include "owned.hpp"
#include "renderers.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <fmt/core.h>

#include <zub_base/panic.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/event.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;
using zub_spec::ZubDate;
using zub_spec::ZubTime;

namespace {

constexpr const char* DATE_KEY = "zub-date-picker";
constexpr const char* TIME_KEY = "zub-time-picker";

struct DateState {
    NodeId node;
    GtkWidget* calendar = nullptr;
    GtkWidget* label = nullptr; // the button's, none for the graphical style
    std::optional<ZubDate> min;
    std::optional<ZubDate> max;
};

struct TimeState {
    NodeId node;
    GtkWidget* hour = nullptr;
    GtkWidget* minute = nullptr;
    GtkWidget* second = nullptr; // none without seconds
};

template <class T>
T* state(GtkWidget* w, const char* name)
{
    return w ? static_cast<T*>(g_object_get_data(G_OBJECT(w), name)) : nullptr;
}

template <class T>
void attach(GtkWidget* w, const char* name, T* s)
{
    g_object_set_data_full(G_OBJECT(w), name, s, [](gpointer p) { delete static_cast<T*>(p); });
}

bool before(const ZubDate& a, const ZubDate& b)
{
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

ZubDate clamp_date(ZubDate d, const DateState& s)
{
    if (s.min && before(d, *s.min))
        d = *s.min;
    if (s.max && before(*s.max, d))
        d = *s.max;
    // GLib's calendar runs from year 1 to 9999.
    if (d.year < 1)
        d = { 1, 1, 1 };
    if (d.year > 9999)
        d = { 9999, 12, 31 };
    return d;
}

ZubDate calendar_date(GtkWidget* calendar)
{
    zub_base::OwnedDateTime dt(gtk_calendar_get_date(GTK_CALENDAR(calendar)));
    int y = 1970, m = 1, d = 1;
    if (dt)
        g_date_time_get_ymd(dt.get(), &y, &m, &d);
    return { y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d) };
}

void show_date(DateState& s, const ZubDate& date)
{
    zub_base::OwnedDateTime dt(g_date_time_new_utc(date.year, date.month, date.day, 0, 0, 0));
    if (!dt)
        return;
    if (calendar_date(s.calendar) != date)
        gtk_calendar_select_day(GTK_CALENDAR(s.calendar), dt.get());
    if (s.label) {
        zub_base::OwnedString text(g_date_time_format(dt.get(), "%x"));
        gtk_label_set_text(GTK_LABEL(s.label), text ? text.get() : date.to_string().c_str());
    }
}

GtkWidget* make_date(const props::DateProps& p, NodeId node)
{
    auto* s = new DateState();
    s->node = node;
    s->min = p.min;
    s->max = p.max;
    s->calendar = gtk_calendar_new();
    GtkWidget* view = s->calendar;
    if (p.style != 2) {
        view = gtk_menu_button_new();
        s->label = gtk_label_new(nullptr);
        gtk_menu_button_set_child(GTK_MENU_BUTTON(view), s->label);
        GtkWidget* popover = gtk_popover_new();
        gtk_popover_set_child(GTK_POPOVER(popover), s->calendar);
        gtk_menu_button_set_popover(GTK_MENU_BUTTON(view), popover);
    }
    show_date(*s, clamp_date(p.value, *s));
    attach(view, DATE_KEY, s);
    slots().targets.insert(key(view), node);
    DateState* st = s;
    connect<void(GtkCalendar*)>(view, s->calendar, "day-selected", [st, view](GtkCalendar*) {
        ZubDate picked = calendar_date(st->calendar);
        ZubDate allowed = clamp_date(picked, *st);
        {
            PatchScope quiet(view);
            show_date(*st, allowed);
        }
        emit(st->node, zub_spec::events::Custom { allowed.to_string(), zub_spec::events::DATE_PICKER_VALUE, 0 });
    });
    return view;
}

// Two digits, as a clock shows them; also while a patch sets the value.
void two_digits(GtkWidget* spin)
{
    connect<gboolean(GtkSpinButton*)>(nullptr, spin, "output", [](GtkSpinButton* s) {
        auto v = static_cast<int>(gtk_adjustment_get_value(gtk_spin_button_get_adjustment(s)));
        gtk_editable_set_text(GTK_EDITABLE(s), fmt::format("{:02}", v).c_str());
        return gboolean { TRUE };
    });
}

ZubTime shown_time(const TimeState& s)
{
    auto v = [](GtkWidget* spin) -> std::uint8_t {
        return spin ? static_cast<std::uint8_t>(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin))) : 0;
    };
    return { v(s.hour), v(s.minute), v(s.second) };
}

void show_time(TimeState& s, const ZubTime& t)
{
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s.hour), t.hour);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s.minute), t.minute);
    if (s.second)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s.second), t.second);
}

GtkWidget* make_time(const props::TimeProps& p, NodeId node)
{
    auto* s = new TimeState();
    s->node = node;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(box, "linked");
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    auto spin = [&](double top) {
        GtkWidget* b = gtk_spin_button_new_with_range(0, top, 1);
        gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(b), TRUE);
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(b), TRUE);
        gtk_editable_set_width_chars(GTK_EDITABLE(b), 2);
        gtk_orientable_set_orientation(GTK_ORIENTABLE(b), GTK_ORIENTATION_VERTICAL);
        two_digits(b);
        gtk_box_append(GTK_BOX(box), b);
        return b;
    };
    s->hour = spin(23);
    s->minute = spin(59);
    if (p.seconds)
        s->second = spin(59);
    // Without seconds shown the time keeps none.
    ZubTime start = p.value;
    if (!p.seconds)
        start.second = 0;
    show_time(*s, start);
    attach(box, TIME_KEY, s);
    slots().targets.insert(key(box), node);
    TimeState* st = s;
    for (GtkWidget* b : { s->hour, s->minute, s->second }) {
        if (!b)
            continue;
        connect<void(GtkSpinButton*)>(box, b, "value-changed", [st](GtkSpinButton*) {
            emit(st->node, zub_spec::events::Custom { shown_time(*st).to_string(), zub_spec::events::TIME_PICKER_VALUE, 0 });
        });
    }
    return box;
}

zub_geometry::Size fitting(GtkWidget* w)
{
    int nat_w = 0;
    int nat_h = 0;
    if (w) {
        gtk_widget_measure(w, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &nat_w, nullptr, nullptr);
        gtk_widget_measure(w, GTK_ORIENTATION_VERTICAL, nat_w, nullptr, &nat_h, nullptr, nullptr);
    }
    return { std::max(std::ceil(static_cast<double>(nat_w)), 60.0), std::max(std::ceil(static_cast<double>(nat_h)), 22.0) };
}

} // namespace

std::optional<ZubDate> date_picker_value(GtkWidget* view)
{
    DateState* s = state<DateState>(view, DATE_KEY);
    return s ? std::optional(calendar_date(s->calendar)) : std::nullopt;
}

GtkWidget* date_picker_calendar(GtkWidget* view)
{
    DateState* s = state<DateState>(view, DATE_KEY);
    return s ? s->calendar : nullptr;
}

std::optional<ZubTime> time_picker_value(GtkWidget* view)
{
    TimeState* s = state<TimeState>(view, TIME_KEY);
    return s ? std::optional(shown_time(*s)) : std::nullopt;
}

zub_spec::Renderer date_picker_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::DATE_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::DateProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not DateProps");
        return wrap(make_date(*p, node));
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        DateState* s = state<DateState>(w, DATE_KEY);
        const auto* d = std::any_cast<ZubDate>(&patch);
        if (!s || !d || calendar_date(s->calendar) == *d)
            return;
        PatchScope quiet(w);
        show_date(*s, clamp_date(*d, *s));
    };
    r.measure = [](zub_spec::Toolkit&, const Handle& view, zub_spec::Proposal) { return fitting(widget_of(view)); };
    r.release = &forget_control;
    return r;
}

zub_spec::Renderer time_picker_renderer()
{
    zub_spec::Renderer r;
    r.kind = props::TIME_KIND;
    r.make = [](zub_spec::Toolkit&, const std::any& record, NodeId node) {
        const auto* p = std::any_cast<props::TimeProps>(&record);
        if (!p)
            zub_base::panic("zub renderer: props are not TimeProps");
        return wrap(make_time(*p, node));
    };
    r.update = [](zub_spec::Toolkit&, const Handle& view, const std::any& patch) {
        GtkWidget* w = widget_of(view);
        TimeState* s = state<TimeState>(w, TIME_KEY);
        const auto* t = std::any_cast<ZubTime>(&patch);
        if (!s || !t)
            return;
        ZubTime want = *t;
        if (!s->second)
            want.second = 0;
        if (shown_time(*s) == want)
            return;
        PatchScope quiet(w);
        show_time(*s, want);
    };
    r.measure = [](zub_spec::Toolkit&, const Handle& view, zub_spec::Proposal) { return fitting(widget_of(view)); };
    r.release = &forget_control;
    return r;
}

std::span<const zub_spec::RendererFn> control_renderers()
{
    static constexpr zub_spec::RendererFn list[] = {
        &time_picker_renderer, &search_field_renderer, &date_picker_renderer,
        &combo_box_renderer,   &color_picker_renderer, &stepper_renderer,
    };
    return list;
}

} // namespace zub_toolkit_gtk
