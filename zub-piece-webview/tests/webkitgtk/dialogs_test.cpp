// A page's script dialogs on the real engine and the GTK backend: a page
// that loops on them lets go once the user stops them, and the view's going
// or navigating takes its dialog off the screen.

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>

#include "app.hpp"
#include "window.hpp"

namespace webkitgtk_test {
namespace {

using zub_reactive::AnyBinding;
using zub_reactive::Signal;

struct Bound {
    std::optional<Signal<std::string>> url;
    std::optional<zub_reactive::Trigger> load;
    wv::JsHandle js;
};

wv::WebView bound_view(Bound& b, std::string first)
{
    b.url = Signal<std::string>::create(std::move(first));
    b.load = zub_reactive::Trigger::create();
    b.js = wv::JsHandle();
    return wv::WebView(AnyBinding<std::string>::create(*b.url)).load_trigger(*b.load).js(b.js);
}

template <class F>
auto await_result(F future)
{
    auto captured = spawn_capture(std::move(future));
    EXPECT_TRUE(pump_until([&] { return captured.out->has_value(); }));
    return captured.out->has_value() ? std::optional(std::move(**captured.out)) : std::nullopt;
}

// The page's window.result once it is `want`, else the last one seen.
std::string page_result(Bound& b, std::string_view want)
{
    std::string out;
    pump_until([&] {
        auto r = await_result(b.js.eval("window.result === undefined ? null : String(window.result)"));
        if (r && r->is_ok() && r->value() != "null")
            out = nlohmann::json::parse(r->value()).get<std::string>();
        return out == want;
    });
    return out;
}

// The message dialogs on screen.
std::vector<GtkWindow*> dialog_windows()
{
    std::vector<GtkWindow*> out;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(tops, i));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)))
            out.push_back(w);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(w);
    }
    return out;
}

GtkWindow* await_dialog()
{
    GtkWindow* found = nullptr;
    pump_until([&] {
        auto shown = dialog_windows();
        found = shown.empty() ? nullptr : shown.front();
        return found && gtk_widget_get_mapped(GTK_WIDGET(found));
    });
    return found;
}

void respond(GtkWindow* dialog, int response)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Twenty rounds of alert, confirm and prompt; the result says how far it got.
constexpr const char* LOOPING_PAGE = "<html><body><script>var i = 0;"
                                     "for (; i < 20; i++) {"
                                     "  if (i % 3 == 0) alert('round ' + i);"
                                     "  else if (i % 3 == 1) confirm('round ' + i + '?');"
                                     "  else prompt('round ' + i, 'x');"
                                     "}"
                                     "window.result = 'rounds ' + i;</script></body></html>";

} // namespace

TEST(WebKitGtkDialogs, APageLoopingOnDialogsLetsGoOnceTheUserStopsThem)
{
    Server server;
    server.page("/loop", LOOPING_PAGE);
    Bound b;
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, server.url("/loop"))); },
            [&] {
                for (int shown = 1; shown <= 3; ++shown) {
                    GtkWindow* dialog = await_dialog();
                    ASSERT_NE(dialog, nullptr) << "dialog " << shown;
                    GtkWidget* check = zub_toolkit_gtk::testing::find_widget(GTK_WIDGET(dialog), GTK_TYPE_CHECK_BUTTON);
                    if (shown < 3) {
                        EXPECT_EQ(check, nullptr) << "dialog " << shown << " offers nothing yet";
                        respond(dialog, GTK_RESPONSE_DELETE_EVENT);
                        ASSERT_TRUE(pump_until([&] { return dialog_windows().empty() || dialog_windows().front() != dialog; }));
                        continue;
                    }
                    ASSERT_NE(check, nullptr) << "the third dialog in a row offers to stop the page's";
                    EXPECT_STREQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)), "Don't show more dialogs from this page");
                    zub_toolkit_gtk::testing::wait_for_frame(check);
                    EXPECT_FALSE(save_window_png("dialogs_third_offers_stop").empty());
                    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
                    respond(dialog, GTK_RESPONSE_DELETE_EVENT);
                }
                // The other seventeen are answered without showing, and the loop ends.
                EXPECT_EQ(page_result(b, "rounds 20"), "rounds 20");
                EXPECT_TRUE(dialog_windows().empty());
                EXPECT_FALSE(zub_core::present::pending_presentation().has_value());
            });
}

TEST(WebKitGtkDialogs, NavigatingOrClosingTheViewTakesItsDialogOffTheScreen)
{
    Server server;
    server.page("/ask", "<html><body><script>confirm('stay?'); window.result = 'asked';</script></body></html>");
    server.page("/next", "<html><body><script>window.result = 'next';</script></body></html>");
    Bound b;
    auto shown = Signal<bool>::create(true);
    run_app(
        [&] {
            return zub_core::build::AnyPiece(zub_pieces::structure::when([shown] { return shown.get(); },
                                                                      [&] { return bound_view(b, server.url("/ask")); })
                                                 .otherwise([] { return zub_pieces::leaves::label("closed"); }));
        },
        [&] {
            // Navigating: the dialog goes, the page gets its answer and the next one loads.
            ASSERT_NE(await_dialog(), nullptr);
            b.url->set(server.url("/next"));
            b.load->notify();
            EXPECT_TRUE(pump_until([] { return dialog_windows().empty(); }));
            EXPECT_EQ(page_result(b, "next"), "next");

            // Closing: the view goes with its dialog showing, and nothing stays on screen.
            b.url->set(server.url("/ask"));
            b.load->notify();
            ASSERT_NE(await_dialog(), nullptr);
            shown.set(false);
            EXPECT_TRUE(pump_until([] { return dialog_windows().empty(); }));
            zub_toolkit_gtk::testing::pump_for(std::chrono::milliseconds(300));
            EXPECT_TRUE(dialog_windows().empty()) << "a closed view leaves no dialog behind";
            EXPECT_FALSE(zub_core::present::pending_presentation().has_value());
            EXPECT_FALSE(save_window_png("dialogs_view_closed").empty());
        });
}

} // namespace webkitgtk_test
