// Renders an SVG icon as a square PNG of the given size, at build time:
// render-icon <in.svg> <size> <out.png>. Size 0 keeps the image's own size.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: render-icon <in.svg> <size> <out.png>\n");
        return 2;
    }
    int size = std::atoi(argv[2]);
    if (size < 0 || (size == 0 && std::string_view(argv[2]) != "0")) {
        std::fprintf(stderr, "render-icon: %s is not a size\n", argv[2]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = size == 0 ? gdk_pixbuf_new_from_file(argv[1], &error)
                                  : gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    if (!pixbuf || !gdk_pixbuf_save(pixbuf, argv[3], "png", &error, nullptr)) {
        std::fprintf(stderr, "render-icon: %s: %s\n", argv[1], error ? error->message : "cannot be rendered");
        return 1;
    }
    g_object_unref(pixbuf);
    return 0;
}
