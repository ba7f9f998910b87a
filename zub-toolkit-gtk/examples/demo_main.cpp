// Opens the demo window through the backend's run routine.

#include "demo.hpp"

int main()
{
    zub_toolkit_gtk::Gtk gtk;
    zub_spec::WindowOptions options;
    options.title = "Zub GTK demo";
    options.width = 560;
    options.height = 600;
    std::optional<zub_toolkit_gtk::demo::Demo> demo;
    gtk.run(gtk, options, [&](zub_spec::Toolkit&, const zub_spec::Handle& root) {
        demo = zub_toolkit_gtk::demo::build(gtk, root);
        zub_toolkit_gtk::demo::layout(gtk, *demo, options.width);
    });
    return 0;
}
