// Drag and drop: what a drag offers (the private offer whole, the first
// item's forms for other programs), how ordinary drop data becomes offer
// items, and real drags between two windows under the X server.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include <zub_base/g_object.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "transfer.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
namespace transfer = zub_spec::transfer;
using testing::pump_until;
using testing::widget;
using transfer::Bytes;
using transfer::Item;
using transfer::Offer;
using transfer::Representation;
using zub_spec::NodeId;

Bytes bytes(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

std::string text(std::span<const std::uint8_t> b)
{
    return std::string(b.begin(), b.end());
}

// What another program reading the drag's data in this type gets.
std::optional<std::string> written(GdkContentProvider* content, const char* mime)
{
    auto held = zub_base::adopt_object(g_memory_output_stream_new_resizable());
    GOutputStream* out = held.get();
    struct Done {
        bool finished = false;
        bool ok = false;
    } done;
    gdk_content_provider_write_mime_type_async(
        content, mime, out, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* d = static_cast<Done*>(data);
            d->ok = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, nullptr);
            d->finished = true;
        },
        &done);
    pump_until([&] { return done.finished; });
    std::optional<std::string> result;
    if (done.ok) {
        g_output_stream_close(out, nullptr, nullptr);
        auto* data = static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(out)));
        result = std::string(data, g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(out)));
    }
    return result;
}

std::vector<std::string> formats_of(GdkContentProvider* content)
{
    GdkContentFormats* f = gdk_content_provider_ref_formats(content);
    gsize n = 0;
    const char* const* mimes = gdk_content_formats_get_mime_types(f, &n);
    std::vector<std::string> out(mimes, mimes + n);
    gdk_content_formats_unref(f);
    return out;
}

Offer two_items()
{
    return Offer { { Item { { Representation::make("text/plain", bytes("one")),
                              Representation::make("text/uri-list",
                                                   bytes("# a comment\r\n\r\nfile:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n")) } },
                     Item { { Representation::make("text/plain", bytes("two")) } } } };
}

TEST(TransferContent, OtherProgramsGetTheFirstItemsFormsAndTheOfferTravelsWhole)
{
    Offer offer = two_items();
    auto held = zub_base::adopt_object(offer_content(offer));
    GdkContentProvider* content = held.get();
    ASSERT_TRUE(content);
    EXPECT_EQ(formats_of(content), (std::vector<std::string> { std::string(transfer::TRANSFER_TYPE), "text/plain",
                                                               "text/plain;charset=utf-8", "text/uri-list" }));
    EXPECT_EQ(written(content, "text/plain"), "one");
    EXPECT_EQ(written(content, "text/plain;charset=utf-8"), "one");
    // The first real address of the list, as a one-line list.
    EXPECT_EQ(written(content, "text/uri-list"), "file:///tmp/a%20b.txt\r\n");
    auto whole = written(content, std::string(transfer::TRANSFER_TYPE).c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(Offer::decode({ reinterpret_cast<const std::uint8_t*>(whole->data()), whole->size() }), offer);

    // An offer the format cannot carry starts no drag.
    Offer bad { { Item { { Representation::make("not a type", bytes("x")) } } } };
    EXPECT_EQ(offer_content(bad), nullptr);
}

TEST(TransferContent, OrdinaryDropDataBecomesOfferItems)
{
    struct Case {
        const char* why;
        std::string mime;
        std::string data;
        std::optional<std::vector<std::string>> items; // each item's data, in order
    };
    std::string many;
    for (int i = 0; i < 257; ++i)
        many += "file:///tmp/f" + std::to_string(i) + "\n";
    const Case cases[] = {
        { "each file of a list is an item", "text/uri-list", "file:///tmp/a\r\n# no\r\n\r\nfile:///tmp/b\n",
          std::vector<std::string> { "file:///tmp/a\r\n", "file:///tmp/b\r\n" } },
        { "addresses that are no files give nothing", "text/uri-list", "https://example.com/\r\n",
          std::vector<std::string> {} },
        { "257 files are too many", "text/uri-list", many, std::nullopt },
        { "text is one item", "text/plain", "hello", std::vector<std::string> { "hello" } },
        { "text with a charset is plain text", "text/plain;charset=utf-8", "hé", std::vector<std::string> { "hé" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto items = items_from(c.mime, { reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size() });
        ASSERT_EQ(items.has_value(), c.items.has_value());
        if (!items)
            continue;
        ASSERT_EQ(items->size(), c.items->size());
        for (std::size_t i = 0; i < items->size(); ++i) {
            ASSERT_EQ((*items)[i].representations.size(), 1u);
            EXPECT_EQ(text((*items)[i].representations[0].bytes()), (*c.items)[i]);
            EXPECT_EQ((*items)[i].representations[0].mime,
                      c.mime == "text/uri-list" ? "text/uri-list" : "text/plain");
        }
    }
}

// Two windows: under Xvfb both sit at the screen's origin, so the source
// lives in the bottom right of the larger one and the target fills the
// smaller one on top.
class Drags : public ::testing::Test {
protected:
    void SetUp() override
    {
        zub_spec::WindowOptions big;
        big.width = 600;
        big.height = 400;
        source_root = gtk.open_window(NodeId::from_parts(1, 900), big, false);
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(source_root)); }));
        zub_spec::WindowOptions small;
        small.width = 300;
        small.height = 200;
        target_root = gtk.open_window(NodeId::from_parts(1, 901), small, false);
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(target_root)); }));

        source = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 60));
        gtk.insert(source_root, source, 0);
        gtk.set_frame(source, { 400, 250, 150, 100 }, nullptr);
        detail::set_surface(widget(source), zub_geometry::Color { 0.9, 0.6, 0.1, 1 }, true, 8);
        target = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 61));
        gtk.insert(target_root, target, 0);
        gtk.set_frame(target, { 20, 20, 260, 160 }, nullptr);
        detail::set_surface(widget(target), zub_geometry::Color { 0.3, 0.5, 0.9, 1 }, true, 8);
        ASSERT_TRUE(testing::wait_for_frame(widget(target_root)));
        testing::pump_for(100ms);

        transfer::Target t;
        t.types = { "text/plain", "text/uri-list" };
        t.propose = [this](const transfer::Location& at) {
            seen.push_back(at);
            return transfer::Operation::Copy;
        };
        t.accept = [this](transfer::Drop drop) {
            drops.push_back(std::move(drop));
            return true;
        };
        gtk.set_drop_target(target, t);
    }

    // Presses on the source, moves to the target's middle and lets go.
    void drag_to_target()
    {
        ASSERT_TRUE(testing::drag(widget(source), { 20, 30 }, { -300, -200 }, 24));
    }

    Gtk gtk;
    zub_spec::Handle source_root;
    zub_spec::Handle target_root;
    zub_spec::Handle source;
    zub_spec::Handle target;
    std::vector<transfer::Location> seen;
    std::vector<transfer::Drop> drops;
    std::vector<zub_spec::Handle> replaced;
};

TEST_F(Drags, ADragToAnotherWindowCarriesThePrivateOfferWhole)
{
    std::vector<zub_geometry::Point> asked_at;
    gtk.set_drag_source(source, [&](zub_geometry::Point at) -> std::optional<Offer> {
        asked_at.push_back(at);
        return two_items();
    });
    drag_to_target();
    ASSERT_TRUE(pump_until([&] { return !drops.empty(); }, std::chrono::seconds(10)))
        << asked_at.size() << " offers asked, " << seen.size() << " proposals";
    ASSERT_EQ(asked_at.size(), 1u);
    // Asked at the press, not where the pointer was when the drag began.
    EXPECT_NEAR(asked_at[0].x, 20, 1);
    EXPECT_NEAR(asked_at[0].y, 30, 1);
    EXPECT_EQ(drops[0].offer, two_items());
    EXPECT_TRUE(drops[0].internal);
    EXPECT_EQ(drops[0].operation, transfer::Operation::Copy);
    // What the drag showed on the way, as any program sees it.
    ASSERT_FALSE(seen.empty());
    for (const char* mime : { "application/vnd.zub.transfer", "text/plain", "text/uri-list" })
        EXPECT_TRUE(seen.back().has(mime)) << mime;
    EXPECT_EQ(seen.back().operations, std::vector<transfer::Operation> { transfer::Operation::Copy });
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/drag-windows.png"));
}

TEST_F(Drags, APressThatMovesLessThanFourPointsStartsNothing)
{
    int asked = 0;
    gtk.set_drag_source(source, [&](zub_geometry::Point) -> std::optional<Offer> {
        ++asked;
        return two_items();
    });
    ASSERT_TRUE(testing::drag(widget(source), { 20, 30 }, { 22, 32 }, 4));
    testing::pump_for(200ms);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(testing::drag(widget(source), { 20, 30 }, { 25, 30 }, 5));
    ASSERT_TRUE(pump_until([&] { return asked == 1; }));
}

TEST_F(Drags, SourceAndTargetFollowTheirViewsToReplacements)
{
    int asked = 0;
    gtk.set_drag_source(source, [&](zub_geometry::Point) -> std::optional<Offer> {
        ++asked;
        return two_items();
    });
    // Each view gives way to a new one in its place, as a view whose kind of
    // widget must change does.
    auto replace = [&](zub_spec::Handle& old, zub_spec::Handle root, zub_geometry::Rect frame, zub_geometry::Color c) {
        zub_spec::Handle fresh = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 62));
        gtk.remove(root, old);
        gtk.insert(root, fresh, 0);
        gtk.set_frame(fresh, frame, nullptr);
        detail::set_surface(widget(fresh), c, true, 8);
        moved(widget(old), widget(fresh));
        replaced.push_back(old);
        old = fresh;
    };
    replace(source, source_root, { 400, 250, 150, 100 }, { 0.2, 0.7, 0.3, 1 });
    replace(target, target_root, { 20, 20, 260, 160 }, { 0.7, 0.2, 0.6, 1 });
    ASSERT_TRUE(testing::wait_for_frame(widget(target_root)));
    testing::pump_for(100ms);
    drag_to_target();
    ASSERT_TRUE(pump_until([&] { return !drops.empty(); }, std::chrono::seconds(10)))
        << asked << " offers asked, " << seen.size() << " proposals";
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(drops[0].offer, two_items());

    // The old views are neither any more: set again, the new views keep theirs.
    moved(widget(replaced[0]), widget(replaced[1]));
    drops.clear();
    drag_to_target();
    ASSERT_TRUE(pump_until([&] { return !drops.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(asked, 2);
}

TEST_F(Drags, FilesFromAnOrdinaryDragArriveOneItemEach)
{
    // A drag source of plain GTK, as another program's would be: a file list only.
    GtkDragSource* plain = gtk_drag_source_new();
    GBytes* list = g_bytes_new_static("file:///tmp/one.txt\r\nfile:///tmp/two.txt\r\n", 42);
    auto content = zub_base::adopt_object(gdk_content_provider_new_for_bytes("text/uri-list", list));
    g_bytes_unref(list);
    gtk_drag_source_set_content(plain, content.get());
    gtk_widget_add_controller(widget(source), GTK_EVENT_CONTROLLER(plain));
    drag_to_target();
    ASSERT_TRUE(pump_until([&] { return !drops.empty(); }, std::chrono::seconds(10)));
    ASSERT_EQ(drops[0].offer.items.size(), 2u);
    EXPECT_EQ(text(*drops[0].offer.items[0].get("text/uri-list")), "file:///tmp/one.txt\r\n");
    EXPECT_EQ(text(*drops[0].offer.items[1].get("text/uri-list")), "file:///tmp/two.txt\r\n");
    EXPECT_FALSE(seen.back().has(transfer::TRANSFER_TYPE));
}

} // namespace
} // namespace zub_toolkit_gtk
