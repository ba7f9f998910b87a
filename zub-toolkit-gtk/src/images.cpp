#include "images/bitmaps.hpp"
#include "internal.hpp"
#include "owned.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <zub_base/fd.hpp>
#include <zub_base/g_object.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/resource.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_toolkit_gtk::detail {

std::optional<std::string_view> symbol_icon_name(zub_spec::Symbol symbol)
{
    using S = zub_spec::Symbol;
    switch (symbol) {
    case S::Add: return "list-add-symbolic";
    case S::Remove: return "list-remove-symbolic";
    case S::Delete: return "edit-delete-symbolic";
    case S::Edit: return "document-edit-symbolic";
    case S::New: return "document-new-symbolic";
    case S::Open: return "document-open-symbolic";
    case S::Save: return "document-save-symbolic";
    case S::Print: return "document-print-symbolic";
    case S::Refresh: return "view-refresh-symbolic";
    case S::Search: return "edit-find-symbolic";
    case S::Share: return "emblem-shared-symbolic";
    case S::Settings: return "emblem-system-symbolic";
    case S::Info: return "dialog-information-symbolic";
    case S::Star: return "starred-symbolic";
    case S::Bookmark: return "bookmark-new-symbolic";
    case S::Back: return "go-previous-symbolic";
    case S::Forward: return "go-next-symbolic";
    case S::Up: return "go-up-symbolic";
    case S::Down: return "go-down-symbolic";
    case S::Home: return "go-home-symbolic";
    case S::Sidebar: return "sidebar-show-symbolic";
    case S::Sort: return "view-sort-ascending-symbolic";
    case S::More: return "view-more-symbolic";
    case S::Play: return "media-playback-start-symbolic";
    case S::Pause: return "media-playback-pause-symbolic";
    case S::Stop: return "media-playback-stop-symbolic";
    case S::Camera: return "camera-photo-symbolic";
    case S::Code: return "applications-engineering-symbolic";
    case S::Light: return "weather-clear-symbolic";
    case S::Dark: return "weather-clear-night-symbolic";
    case S::ZoomIn: return "zoom-in-symbolic";
    case S::ZoomOut: return "zoom-out-symbolic";
    case S::ZoomReset: return "zoom-original-symbolic";
    case S::Undo: return "edit-undo-symbolic";
    case S::Redo: return "edit-redo-symbolic";
    case S::Copy: return "edit-copy-symbolic";
    case S::Cut: return "edit-cut-symbolic";
    case S::Paste: return "edit-paste-symbolic";
    case S::Mail: return "mail-unread-symbolic";
    case S::Folder: return "folder-symbolic";
    case S::Document: return "x-office-document-symbolic";
    case S::Check: return "object-select-symbolic";
    case S::Close: return "window-close-symbolic";
    case S::Warning: return "dialog-warning-symbolic";
    case S::Location: return "find-location-symbolic";
    case S::Tabs: return "view-grid-symbolic";
    case S::Book: return "accessories-dictionary-symbolic";
    case S::History: return "document-open-recent-symbolic";
    case S::Text: return "format-text-bold-symbolic";
    // No themed icon: drawn from the built-in outline.
    case S::Filter:
    case S::Auto:
    case S::Rectangle:
    case S::Oval:
    case S::Circle:
    case S::CircleFilled:
    case S::Line:
    case S::Group:
    case S::Ungroup: return std::nullopt;
    }
    return std::nullopt;
}

namespace {

GdkTexture* texture_from_file(const std::filesystem::path& path)
{
    return gdk_texture_new_from_filename(path.c_str(), nullptr);
}

// Decoded from the file the lookup holds open, never reopened by its name.
GdkTexture* texture_from_found(const zub_spec::resource::Found& found)
{
    auto bytes = found.read();
    if (!bytes || bytes->empty())
        return nullptr;
    zub_base::OwnedBytes gbytes(g_bytes_new(bytes->data(), bytes->size()));
    return gdk_texture_new_from_bytes(gbytes.get(), nullptr);
}

// A vector as the raster the build rendered from it: "<name>.png" beside
// "<name>.svg", at the vector's own size, so that no SVG renderer is loaded
// to draw it. A raster older than its vector is stale and left alone.
GdkTexture* texture_from_vector(const zub_spec::resource::Found& svg)
{
    std::filesystem::path raster = svg.path;
    raster.replace_extension(".png");
    zub_base::Fd fd(::open(raster.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat png_stat { };
    struct stat svg_stat { };
    if (fd.get() >= 0 && ::fstat(fd.get(), &png_stat) == 0 && S_ISREG(png_stat.st_mode)
        && ::fstat(svg.fd.get(), &svg_stat) == 0
        && std::pair(png_stat.st_mtim.tv_sec, png_stat.st_mtim.tv_nsec)
            >= std::pair(svg_stat.st_mtim.tv_sec, svg_stat.st_mtim.tv_nsec)) {
        zub_spec::resource::Found found { raster, std::move(fd), zub_spec::resource::Found::Kind::File };
        if (GdkTexture* texture = texture_from_found(found))
            return texture;
    }
    return texture_from_found(svg);
}

GdkTexture* texture_from_svg(std::string_view svg, int size)
{
    // Through gdk-pixbuf's SVG loader, at the asked size.
    auto held = zub_base::adopt_object(gdk_pixbuf_loader_new_with_type("svg", nullptr));
    GdkPixbufLoader* loader = held.get();
    if (!loader)
        return nullptr;
    gdk_pixbuf_loader_set_size(loader, size, size);
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg.data()), svg.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkTexture* texture = nullptr;
    if (ok) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            texture = gdk_texture_new_for_pixbuf(pixbuf);
    }
    return texture;
}

bool is_svg(GtkIconPaintable* icon)
{
    auto file = zub_base::adopt_object(gtk_icon_paintable_get_file(icon));
    if (!file)
        return false;
    g_autofree char* name = g_file_get_basename(file.get());
    return name && g_str_has_suffix(name, ".svg");
}

// Themes hold their icons as rasters at a few sizes and as a vector for any
// other: a size between them would load an SVG renderer to draw it. The
// raster of the next size up, drawn at the size asked, is taken instead.
GtkIconPaintable* themed_raster(GtkIconTheme* theme, const char* name, int size)
{
    auto lookup = [&](int at) {
        return gtk_icon_theme_lookup_icon(theme, name, nullptr, at, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags {});
    };
    GtkIconPaintable* icon = lookup(size);
    if (!icon || !is_svg(icon))
        return icon;
    for (int raster : { 16, 24, 32, 48, 64, 96 }) {
        if (raster < size)
            continue;
        GtkIconPaintable* larger = lookup(raster);
        if (larger && !is_svg(larger)) {
            g_object_unref(icon);
            return larger;
        }
        if (larger)
            g_object_unref(larger);
        break;
    }
    return icon;
}

} // namespace

GdkPaintable* icon_paintable(const zub_spec::Icon& icon, int size)
{
    if (auto* symbol = std::get_if<zub_spec::Symbol>(&icon.value)) {
        if (auto name = symbol_icon_name(*symbol)) {
            GdkDisplay* display = gdk_display_get_default();
            if (display) {
                GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
                std::string n(*name);
                if (gtk_icon_theme_has_icon(theme, n.c_str()))
                    return GDK_PAINTABLE(themed_raster(theme, n.c_str(), size));
            }
        }
        if (auto svg = zub_spec::outline_svg(*symbol))
            return GDK_PAINTABLE(texture_from_svg(*svg, size));
        return nullptr;
    }
    const auto& named = std::get<zub_spec::Icon::Named>(icon.value);
    return GDK_PAINTABLE(texture_for(zub_spec::ImageSource::named(named.name)));
}

GdkTexture* texture_for(const zub_spec::ImageSource& source)
{
    if (auto* named = std::get_if<zub_spec::ImageSource::Named>(&source.value)) {
        // An absolute path names the file itself (a sidebar row's own image);
        // resource names stay below their roots.
        if (named->name.starts_with('/')) {
            std::error_code error;
            return std::filesystem::is_regular_file(named->name, error) ? texture_from_file(named->name) : nullptr;
        }
        if (auto svg = zub_spec::resource::resolve_vector_svg(named->name))
            return texture_from_vector(*svg);
        if (auto file = zub_spec::resource::resolve_image_file(named->name))
            return texture_from_found(*file);
        return nullptr;
    }
    if (auto* encoded = std::get_if<zub_spec::ImageSource::Encoded>(&source.value)) {
        if (!encoded->bytes || encoded->bytes->empty() || encoded->bytes->size() > MAX_IMAGE_BYTES)
            return nullptr;
        const auto& bytes = *encoded->bytes;
        // Bytes from outside are decoded only when their header names a
        // sensible pixel size.
        auto dims = zub_spec::image_dimensions(bytes);
        if (!dims || dims->width == 0 || dims->height == 0
            || std::uint64_t { dims->width } * dims->height > MAX_IMAGE_PIXELS)
            return nullptr;
        zub_base::OwnedBytes gbytes(g_bytes_new(bytes.data(), bytes.size()));
        return gdk_texture_new_from_bytes(gbytes.get(), nullptr);
    }
    return bitmap_texture(std::get<zub_spec::ImageSource::Decoded>(source.value).bitmap);
}

GdkTexture* tinted(GdkTexture* texture, zub_geometry::Color tint)
{
    int w = gdk_texture_get_width(texture);
    int h = gdk_texture_get_height(texture);
    if (w <= 0 || h <= 0)
        return GDK_TEXTURE(g_object_ref(texture));
    std::size_t stride = static_cast<std::size_t>(w) * 4;
    std::vector<guchar> pixels(stride * static_cast<std::size_t>(h));
    // Premultiplied BGRA in memory on little-endian machines.
    gdk_texture_download(texture, pixels.data(), stride);
    auto c = [](double v) { return std::clamp(v, 0.0, 1.0); };
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        double a = pixels[i + 3] / 255.0 * c(tint.a);
        pixels[i + 0] = static_cast<guchar>(std::lround(c(tint.b) * a * 255));
        pixels[i + 1] = static_cast<guchar>(std::lround(c(tint.g) * a * 255));
        pixels[i + 2] = static_cast<guchar>(std::lround(c(tint.r) * a * 255));
        pixels[i + 3] = static_cast<guchar>(std::lround(a * 255));
    }
    zub_base::OwnedBytes bytes(g_bytes_new(pixels.data(), pixels.size()));
    return gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes.get(), stride);
}

// ---- Template images

namespace {

// A one-colour image drawn in the colour of the widget showing it, as GTK
// draws its symbolic icons: the theme's foreground, light on a dark theme.
struct ZubTemplate {
    GObject parent;
    GdkTexture* texture;
};
struct ZubTemplateClass {
    GObjectClass parent_class;
};

ZubTemplate* template_of(gpointer p) { return static_cast<ZubTemplate*>(p); }

void template_snapshot(GdkPaintable* p, GdkSnapshot* snapshot, double width, double height)
{
    gdk_paintable_snapshot(GDK_PAINTABLE(template_of(p)->texture), snapshot, width, height);
}

void template_snapshot_symbolic(GtkSymbolicPaintable* p, GdkSnapshot* snapshot, double width, double height,
                                const GdkRGBA* colors, gsize n_colors)
{
    GdkRGBA fg = n_colors > 0 ? colors[0] : GdkRGBA { 0, 0, 0, 1 };
    // Every pixel takes the colour, keeping its own coverage.
    graphene_matrix_t matrix;
    const float m[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, fg.alpha };
    graphene_matrix_init_from_float(&matrix, m);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, fg.red, fg.green, fg.blue, 0);
    gtk_snapshot_push_color_matrix(GTK_SNAPSHOT(snapshot), &matrix, &offset);
    gdk_paintable_snapshot(GDK_PAINTABLE(template_of(p)->texture), snapshot, width, height);
    gtk_snapshot_pop(GTK_SNAPSHOT(snapshot));
}

int template_width(GdkPaintable* p) { return gdk_texture_get_width(template_of(p)->texture); }
int template_height(GdkPaintable* p) { return gdk_texture_get_height(template_of(p)->texture); }
GdkPaintableFlags template_flags(GdkPaintable*)
{
    return static_cast<GdkPaintableFlags>(GDK_PAINTABLE_STATIC_SIZE | GDK_PAINTABLE_STATIC_CONTENTS);
}

void template_paintable_init(gpointer iface, gpointer)
{
    auto* i = static_cast<GdkPaintableInterface*>(iface);
    i->snapshot = template_snapshot;
    i->get_intrinsic_width = template_width;
    i->get_intrinsic_height = template_height;
    i->get_flags = template_flags;
}

void template_symbolic_init(gpointer iface, gpointer)
{
    static_cast<GtkSymbolicPaintableInterface*>(iface)->snapshot_symbolic = template_snapshot_symbolic;
}

void template_finalize(GObject* object)
{
    g_clear_object(&template_of(object)->texture);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void template_class_init(gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = template_finalize; }

GType template_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(G_TYPE_OBJECT, g_intern_static_string("ZubTemplateImage"),
                                                sizeof(ZubTemplateClass), &template_class_init, sizeof(ZubTemplate),
                                                nullptr, GTypeFlags {});
        const GInterfaceInfo paintable { &template_paintable_init, nullptr, nullptr };
        g_type_add_interface_static(t, GDK_TYPE_PAINTABLE, &paintable);
        const GInterfaceInfo symbolic { &template_symbolic_init, nullptr, nullptr };
        g_type_add_interface_static(t, GTK_TYPE_SYMBOLIC_PAINTABLE, &symbolic);
        g_once_init_leave(&type, t);
    }
    return static_cast<GType>(type);
}

} // namespace

GdkPaintable* template_paintable(GdkTexture* texture)
{
    auto* self = template_of(g_object_new(template_type(), nullptr));
    self->texture = GDK_TEXTURE(g_object_ref(texture));
    return GDK_PAINTABLE(self);
}

} // namespace zub_toolkit_gtk::detail
