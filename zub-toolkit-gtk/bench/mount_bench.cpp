// Mounting 2,000 labels and buttons into a window: the time until the first
// frame is painted, and the time of one relayout (every frame moved, then the
// next painted frame). Runs under its own Xvfb like the tests.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace {

using namespace std::chrono_literals;
using zub_toolkit_gtk::Gtk;
namespace props = zub_spec::props;

constexpr int NODES = 2000;
constexpr int COLUMNS = 10;

struct Mounted {
    zub_spec::Handle root;
    std::vector<zub_spec::Handle> views;
    std::vector<std::string> kinds;
};

GtkWidget* widget(const zub_spec::Handle& h)
{
    return static_cast<GtkWidget*>(Gtk::widget(h));
}

void count_paint(GdkFrameClock*, gpointer data)
{
    ++*static_cast<int*>(data);
}

Mounted mount(Gtk& gtk)
{
    Mounted m;
    zub_spec::WindowOptions options;
    options.width = 1200;
    options.height = 900;
    m.root = gtk.open_window(zub_spec::NodeId::from_parts(1, 1), options, false);
    for (int i = 0; i < NODES; ++i) {
        auto node = zub_spec::NodeId::from_parts(1, static_cast<std::uint32_t>(i + 2));
        std::string kind = i % 2 ? "zub.button" : "zub.label";
        zub_spec::Handle v;
        if (i % 2) {
            props::ButtonProps p;
            p.title = "Button " + std::to_string(i);
            v = gtk.realize(kind, p, node);
        } else {
            props::LabelProps p;
            p.text = "Label " + std::to_string(i);
            v = gtk.realize(kind, p, node);
        }
        gtk.insert(m.root, v, static_cast<std::size_t>(i));
        m.views.push_back(std::move(v));
        m.kinds.push_back(std::move(kind));
    }
    return m;
}

void place(Gtk& gtk, const Mounted& m, double shift)
{
    for (int i = 0; i < NODES; ++i) {
        auto size = gtk.measure(m.views[i], m.kinds[i], zub_spec::Proposal { 110.0, std::nullopt });
        double x = (i % COLUMNS) * 118.0 + shift;
        double y = (i / COLUMNS) * 40.0;
        gtk.set_frame(m.views[i], { x, y, size.width, size.height }, nullptr);
    }
}

// Counts the frames the window of a mounted tree paints while it lives.
class PaintCounter {
public:
    explicit PaintCounter(const Mounted& m) : m_root(widget(m.root))
    {
        GtkWidget* window = gtk_widget_get_ancestor(m_root, GTK_TYPE_WINDOW);
        gtk_widget_realize(window);
        m_clock = gtk_widget_get_frame_clock(window);
        g_signal_connect(m_clock, "after-paint", G_CALLBACK(count_paint), &m_painted);
    }
    ~PaintCounter() { g_signal_handlers_disconnect_by_data(m_clock, &m_painted); }
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;

    // Until the next painted frame of the mapped window.
    bool wait()
    {
        int before = m_painted;
        return zub_toolkit_gtk::testing::pump_until(
            [&] { return m_painted > before && gtk_widget_get_mapped(m_root); }, 20s);
    }

private:
    GtkWidget* m_root;
    GdkFrameClock* m_clock = nullptr;
    int m_painted = 0;
};

void BM_MountToFirstFrame(benchmark::State& state)
{
    Gtk gtk;
    for (auto _ : state) {
        Mounted m = mount(gtk);
        place(gtk, m, 0);
        {
            PaintCounter paints(m);
            if (!paints.wait())
                state.SkipWithError("no frame was painted");
            state.PauseTiming();
        }
        for (auto& v : m.views)
            gtk.release(v);
        gtk.release(m.root);
        zub_toolkit_gtk::testing::pump_for(50ms);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MountToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Relayout(benchmark::State& state)
{
    Gtk gtk;
    Mounted m = mount(gtk);
    place(gtk, m, 0);
    PaintCounter paints(m);
    paints.wait();
    double shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 4 : 0;
        place(gtk, m, shift);
        if (!paints.wait())
            state.SkipWithError("no frame was painted");
    }
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!zub_toolkit_gtk::testing::start_display())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zub_toolkit_gtk::testing::stop_display();
    return 0;
}
