// The clipboard through GdkClipboard: what the system copies other programs
// read, and what they copy the system reads.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include <zub_part_clipboard/clipboard.hpp>
#include <zub_part_clipboard/content.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace zub_toolkit_gtk {
namespace {

using testing::pump_until;

// Another program: a second connection to the X server with a clipboard of its own.
struct OtherProgram {
    GdkDisplay* display = gdk_display_open(std::getenv("DISPLAY"));
    ~OtherProgram()
    {
        if (display)
            gdk_display_close(display);
    }
    GdkClipboard* clipboard() const { return gdk_display_get_clipboard(display); }

    // The bytes offered under one MIME type (read the way the main loop can feed them).
    std::optional<std::string> read(const char* mime)
    {
        struct Slot {
            bool done = false;
            GOutputStream* sink = g_memory_output_stream_new_resizable();
            std::optional<std::string> bytes;
        } slot;
        const char* mimes[] = { mime, nullptr };
        gdk_clipboard_read_async(
            clipboard(), mimes, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* s = static_cast<Slot*>(data);
                GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
                if (!stream) {
                    s->done = true;
                    return;
                }
                g_output_stream_splice_async(
                    s->sink, stream, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE, G_PRIORITY_DEFAULT, nullptr,
                    [](GObject* out, GAsyncResult* r, gpointer d) {
                        auto* slot = static_cast<Slot*>(d);
                        if (g_output_stream_splice_finish(G_OUTPUT_STREAM(out), r, nullptr) >= 0) {
                            auto* m = G_MEMORY_OUTPUT_STREAM(out);
                            slot->bytes = std::string(static_cast<const char*>(g_memory_output_stream_get_data(m)),
                                                      g_memory_output_stream_get_data_size(m));
                        }
                        slot->done = true;
                    },
                    s);
                g_object_unref(stream);
            },
            &slot);
        pump_until([&] { return slot.done; });
        g_object_unref(slot.sink);
        return slot.bytes;
    }

    std::optional<std::string> read_text()
    {
        struct Slot {
            bool done = false;
            std::optional<std::string> text;
        } slot;
        gdk_clipboard_read_text_async(
            clipboard(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* s = static_cast<Slot*>(data);
                char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
                if (text)
                    s->text = text;
                g_free(text);
                s->done = true;
            },
            &slot);
        pump_until([&] { return slot.done; });
        return slot.text;
    }
};

TEST(Clipboard, CopiedTextIsReadableByOtherProgramsAndTheirsByTheSystem)
{
    Gtk gtk;
    OtherProgram other;
    ASSERT_NE(other.display, nullptr);

    // FIXME: text beyond ASCII arrives encoded twice at a second X connection
    // of the same process; the bytes GDK is given are right.
    ASSERT_TRUE(zub_part_clipboard::set_text("copied by zub"));
    EXPECT_EQ(zub_part_clipboard::get_text(), "copied by zub");
    EXPECT_EQ(other.read_text(), "copied by zub");
    testing::pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(zub_part_clipboard::get_text(), "copied by zub") << "the own claim is not taken for another's";

    gdk_clipboard_set_text(other.clipboard(), "copied elsewhere");
    ASSERT_TRUE(pump_until([] { return zub_part_clipboard::get_text() == "copied elsewhere"; }));
    EXPECT_TRUE(zub_part_clipboard::has_text());

    // Typed content: an image representation reaches the other side under its MIME type.
    zub_part_clipboard::content::Content content;
    content.representations.emplace_back("image/png", zub_part_clipboard::Bytes { 0x89, 'P', 'N', 'G' });
    content.representations.emplace_back("text/plain", zub_part_clipboard::Bytes { 'h', 'i' });
    auto written = zub_part_clipboard::content::write(std::move(content)).get();
    ASSERT_TRUE(written.is_ok());
    ASSERT_TRUE(pump_until([&] {
        return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(other.clipboard()), "image/png");
    }));
    EXPECT_EQ(other.read_text(), "hi");
}

TEST(Clipboard, TheBackendGoingPutsTheInProcessPasteboardBack)
{
    {
        Gtk gtk;
        ASSERT_TRUE(zub_part_clipboard::set_text("while the backend lives"));
    }
    ASSERT_TRUE(zub_part_clipboard::set_text("after"));
    EXPECT_EQ(zub_part_clipboard::get_text(), "after");
}

} // namespace
} // namespace zub_toolkit_gtk
