#include "demo.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include <zub_spec/props.hpp>

namespace zub_toolkit_gtk::demo {

namespace props = zub_spec::props;
using zub_geometry::Rect;
using zub_geometry::Size;

namespace {

constexpr double PADDING = 16;
constexpr double SPACING = 10;

struct Builder {
    Gtk& gtk;
    std::uint32_t next = 1;

    Node make(std::string kind, const std::any& record, Node::Layout layout = Node::Layout::Leaf)
    {
        Node n;
        n.kind = std::move(kind);
        n.id = zub_spec::NodeId::from_parts(1, next++);
        n.view = gtk.realize(n.kind, record, n.id);
        n.layout = layout;
        return n;
    }
    Node column(std::vector<Node> children)
    {
        Node n = make("zub.container", props::ContainerProps {}, Node::Layout::Column);
        n.children = std::move(children);
        return n;
    }
    Node row(std::vector<Node> children)
    {
        Node n = make("zub.container", props::ContainerProps {}, Node::Layout::Row);
        n.children = std::move(children);
        return n;
    }
    Node label(std::string text, zub_spec::TextFont font = {}, bool secondary = false)
    {
        props::LabelProps p;
        p.text = std::move(text);
        p.font = font;
        p.secondary = secondary;
        return make("zub.label", p);
    }
    Node button(std::string title, std::optional<zub_spec::Symbol> symbol, props::ButtonStyleSpec style = {})
    {
        props::ButtonProps p;
        p.title = std::move(title);
        p.style = style;
        if (symbol)
            p.image = zub_spec::Icon::symbol(*symbol);
        return make("zub.button", p);
    }
};


void attach_children(Gtk& gtk, const Node& node)
{
    std::size_t i = 0;
    for (const auto& child : node.children) {
        gtk.insert(node.view, child.view, i++);
        attach_children(gtk, child);
    }
}

Size measure(Gtk& gtk, const Node& node, std::optional<double> width)
{
    if (node.layout == Node::Layout::Leaf)
        return gtk.measure(node.view, node.kind, zub_spec::Proposal { node.kind == "zub.label" ? width : std::nullopt,
                                                                      std::nullopt });
    double w = 0;
    double h = 0;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        Size s = measure(gtk, node.children[i], node.layout == Node::Layout::Column ? width : std::nullopt);
        if (node.layout == Node::Layout::Column) {
            w = std::max(w, s.width);
            h += s.height + (i ? SPACING : 0);
        } else {
            w += s.width + (i ? SPACING : 0);
            h = std::max(h, s.height);
        }
    }
    return { w, h };
}

void place(Gtk& gtk, Node& node, double width)
{
    double at = 0;
    for (auto& child : node.children) {
        Size s = measure(gtk, child, node.layout == Node::Layout::Column ? std::optional(width) : std::nullopt);
        Rect r = node.layout == Node::Layout::Column ? Rect { 0, at, child.kind == "zub.text_field" || child.kind == "zub.slider" || child.kind == "zub.divider" ? width : s.width, s.height }
                                                     : Rect { at, 0, s.width, s.height };
        child.frame = r;
        gtk.set_frame(child.view, r, nullptr);
        at += (node.layout == Node::Layout::Column ? s.height : s.width) + SPACING;
        if (child.layout != Node::Layout::Leaf)
            place(gtk, child, r.width);
    }
}

} // namespace

zub_spec::Bytes sample_png()
{
    const int w = 96;
    const int h = 64;
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            guchar* p = pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            double dx = x - 48.0;
            double dy = y - 32.0;
            bool disc = dx * dx + dy * dy < 20.0 * 20.0;
            p[0] = disc ? 250 : static_cast<guchar>(40 + x * 2);
            p[1] = disc ? 200 : static_cast<guchar>(90 + y);
            p[2] = disc ? 40 : 200;
            p[3] = 255;
        }
    }
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(w) * 4);
    g_bytes_unref(bytes);
    GBytes* png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png, &size));
    zub_spec::Bytes out(data, data + size);
    g_bytes_unref(png);
    return out;
}

Demo build(Gtk& gtk, const zub_spec::Handle& window_root)
{
    Builder b { gtk };
    Demo d;
    zub_spec::TextFont title_font;
    title_font.kind.value = zub_spec::TextFontKind::Style::Title1;
    Node title = b.label("Zub on GTK", title_font);
    d.title = title.id;
    Node subtitle = b.label("Every leaf of the backend, placed at the engine's frames.", {}, true);

    props::LabelProps rich;
    rich.text = "Styled runs: bold, red and a link.";
    zub_spec::TextFont bold;
    bold.weight = zub_spec::FontWeight::Bold;
    rich.runs.push_back(zub_spec::TextRun { 13, 17, std::nullopt, std::nullopt, bold, std::nullopt, false,
                                            zub_spec::Underline::None });
    rich.runs.push_back(zub_spec::TextRun { 19, 22, zub_geometry::Color::rgb(0.85, 0.1, 0.1), std::nullopt, {},
                                            std::nullopt, false, zub_spec::Underline::Single });
    rich.runs.push_back(zub_spec::TextRun { 29, 33, std::nullopt, std::nullopt, {}, std::string("https://example.org"),
                                            false, zub_spec::Underline::None });
    Node rich_label = b.make("zub.label", rich);

    Node add = b.button("Add", zub_spec::Symbol::Add);
    d.add_button = add.id;
    Node share = b.button("Share", zub_spec::Symbol::Share, { props::ButtonStyleSpec::Kind::Prominent, {} });
    d.share_button = share.id;
    Node filter = b.button("Filter", zub_spec::Symbol::Filter);
    Node tinted = b.button("Tinted", zub_spec::Symbol::Star,
                           props::ButtonStyleSpec::tinted(zub_geometry::Color::rgb(0.2, 0.45, 0.9)));
    Node buttons = b.row({ std::move(add), std::move(share), std::move(filter), std::move(tinted) });

    Node entry = b.make("zub.text_field", props::TextFieldProps { "", "Type here", true });
    d.entry = entry.id;
    Node secure = b.make("zub.text_field", props::TextFieldProps { "hunter2", "Password", true });
    d.secure_entry = secure.id;
    zub_spec::InputTraits traits;
    traits.secure = true;
    traits.content_type = zub_spec::InputTraits::ContentType::Password;
    gtk.set_input_traits(secure.view, traits);

    Node toggle = b.make("zub.toggle", props::ToggleProps { true, true });
    d.toggle = toggle.id;
    Node toggle_label = b.label("A toggle");
    Node toggle_row = b.row({ std::move(toggle), std::move(toggle_label) });

    Node slider = b.make("zub.slider", props::SliderProps { 0.35, 0, 1, std::nullopt, true });
    d.slider = slider.id;

    props::ImageProps image;
    image.source = zub_spec::ImageSource::bytes(sample_png());
    Node picture = b.make("zub.image", image);
    d.image = picture.id;
    Node caption = b.label("An image from bytes");
    Node inner_row = b.row({ b.label("Nested"), b.button("Back", zub_spec::Symbol::Back) });
    Node nested = b.column({ std::move(caption), std::move(inner_row) });
    Node image_row = b.row({ std::move(picture), std::move(nested) });

    Node divider = b.make("zub.divider", props::DividerProps {});
    Node progress = b.make("zub.progress", props::ProgressProps { 0.6, true, false });

    std::vector<Node> column;
    column.push_back(std::move(title));
    column.push_back(std::move(subtitle));
    column.push_back(std::move(rich_label));
    column.push_back(std::move(buttons));
    column.push_back(std::move(entry));
    column.push_back(std::move(secure));
    column.push_back(std::move(toggle_row));
    column.push_back(std::move(slider));
    column.push_back(std::move(divider));
    column.push_back(std::move(image_row));
    column.push_back(std::move(progress));
    d.root = b.column(std::move(column));
    gtk.insert(window_root, d.root.view, 0);
    attach_children(gtk, d.root);

    return d;
}

void layout(Gtk& gtk, Demo& demo, double width)
{
    double inner = std::max(width - 2 * PADDING, 0.0);
    Size s = measure(gtk, demo.root, inner);
    demo.root.frame = Rect { PADDING, PADDING, inner, s.height };
    gtk.set_frame(demo.root.view, demo.root.frame, nullptr);
    place(gtk, demo.root, inner);
}

const Node* find(const Node& root, zub_spec::NodeId id)
{
    if (root.id == id)
        return &root;
    for (const auto& c : root.children) {
        if (const Node* n = find(c, id))
            return n;
    }
    return nullptr;
}

std::vector<const Node*> all_nodes(const Node& root)
{
    std::vector<const Node*> out { &root };
    for (const auto& c : root.children) {
        auto sub = all_nodes(c);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

} // namespace zub_toolkit_gtk::demo
