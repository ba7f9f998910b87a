// A page that asks its user something, on the real engine: whether to leave
// it (its own beforeunload question) and where to print it. A page waiting
// for the answer is no hung page, and its print dialog is its view's own.

#include <webkit/webkit.h>

#include <gtk/gtkunixprint.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <zub_piece_webview/testing/app.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "webkitgtk/internal.hpp"

namespace webkitgtk_test {
namespace {

using namespace std::chrono_literals;
namespace testing_gtk = zub_toolkit_gtk::testing;

struct Bound : PageBinding {
    std::vector<wv::browsing::RendererGone> gone;
};

wv::WebView bound_view(Bound& b, std::string first)
{
    return bind_view(b, std::move(first)).on_renderer_gone([&b](const wv::browsing::RendererGone& g) {
        b.gone.push_back(g);
    });
}

// What the page's script says of `expression`, or "" when it cannot say.
std::string page_value(Bound& b, const std::string& expression)
{
    auto captured = spawn_capture(b.js.eval("String(" + expression + ")"));
    if (!pump_until([&] { return captured.out->has_value(); }) || !(*captured.out)->is_ok())
        return {};
    return nlohmann::json::parse((*captured.out)->value()).get<std::string>();
}

bool page_says(Bound& b, const std::string& expression, const std::string& value)
{
    return pump_until([&] { return page_value(b, expression) == value; });
}

void collect_page_dialogs(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (GTK_IS_POPOVER(w) && gtk_widget_has_css_class(w, "zub-page-dialog") && gtk_widget_get_mapped(w))
        out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        collect_page_dialogs(c, out);
}

// The page's questions on screen, over its view.
std::vector<GtkWidget*> page_dialogs()
{
    std::vector<GtkWidget*> out;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
        collect_page_dialogs(w, out);
        g_object_unref(w);
    }
    return out;
}

// The print dialogs open, shown or not.
std::vector<GtkWidget*> print_dialogs()
{
    std::vector<GtkWidget*> out;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(tops, i));
        if (GTK_IS_PRINT_UNIX_DIALOG(w))
            out.push_back(w);
        g_object_unref(w);
    }
    return out;
}

GtkWidget* shown_print_dialog()
{
    auto open = print_dialogs();
    return open.size() == 1 && gtk_widget_get_mapped(open.front()) ? open.front() : nullptr;
}

// The engine's own print dialog runs a main loop inside the one that showed
// it, and this test's steps would wait behind it for good: a dialog found
// there is told of and closed, which ends that loop.
struct NestedPrintLoop {
    int base = g_main_depth();
    bool seen = false;
    guint source = g_timeout_add(200, check, this);
    ~NestedPrintLoop() { g_source_remove(source); }
    static gboolean check(gpointer data)
    {
        auto* self = static_cast<NestedPrintLoop*>(data);
        if (g_main_depth() > self->base + 1)
            for (GtkWidget* dialog : print_dialogs()) {
                self->seen = true;
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            }
        return G_SOURCE_CONTINUE;
    }
};

// The text a button shows, its mnemonic's mark left out.
std::string shown_text(GtkWidget* w)
{
    const char* label = GTK_IS_CHECK_BUTTON(w) ? gtk_check_button_get_label(GTK_CHECK_BUTTON(w))
                                               : gtk_button_get_label(GTK_BUTTON(w));
    GtkWidget* inner = label ? nullptr : testing_gtk::find_widget(w, GTK_TYPE_LABEL);
    std::string text = label ? label : inner ? gtk_label_get_text(GTK_LABEL(inner)) : "";
    std::erase(text, '_');
    return text;
}

// The first button of the type at or below `w` that shows `title`.
GtkWidget* titled(GtkWidget* w, GType type, std::string_view title)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type) && shown_text(w) == title)
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = titled(c, type, title))
            return found;
    return nullptr;
}

// Clicks the button of that title in the dialog, as its user does.
bool click_titled(GtkWidget* dialog, std::string_view title)
{
    GtkWidget* button = titled(dialog, GTK_TYPE_BUTTON, title);
    return button && gtk_widget_get_mapped(button) && testing_gtk::click_center(button);
}

// Presses the button of that title in the page's question from the keyboard.
bool press_titled(GtkWidget* question, std::string_view title)
{
    GtkWidget* button = titled(question, GTK_TYPE_BUTTON, title);
    return button && gtk_widget_grab_focus(button) && testing_gtk::press_keys({ GDK_KEY_space });
}

constexpr const char* ASKS_TO_STAY = "<!doctype html><body style='margin:0;height:100vh;background:#2e8b57'"
                                     " onclick=\"document.title = 'clicked'\"><script>window.kept = 'yes';"
                                     "onbeforeunload = (e) => { e.preventDefault(); e.returnValue = 'unsaved'; };"
                                     "</script></body>";

TEST(WebKitGtkQuestions, APageAskingWhetherToLeaveKeepsItsProcessUntilTheUserAnswers)
{
    Server server;
    server.page("/asks", ASKS_TO_STAY);
    server.page("/next", "<!doctype html><body><script>window.result = 'next';</script></body>");
    Bound b;
    std::string asks = server.url("/asks");
    run_app([&] { return zub_core::build::AnyPiece(bound_view(b, asks)); },
            [&] {
                ASSERT_TRUE(pump_until([&] { return page_loaded(b, asks); }));
                // The engine asks only for a page its user has used.
                GtkWidget* web = web_view_widget();
                ASSERT_NE(web, nullptr);
                ASSERT_TRUE(pump_until([&] {
                    testing_gtk::click_center(web);
                    return pump_until([&] { return b.state->get_untracked().title == "clicked"; }, 1s);
                })) << "the page takes a click";
                auto before = web_processes();
                ASSERT_FALSE(before.empty());

                for (const char* reply : { "Cancel", "OK" }) {
                    SCOPED_TRACE(reply);
                    b.url->set(server.url("/next"));
                    b.load->notify();
                    GtkWidget* question = nullptr;
                    ASSERT_TRUE(pump_until([&] {
                        auto shown = page_dialogs();
                        question = shown.empty() ? nullptr : shown.front();
                        return question != nullptr;
                    })) << "the page asks whether to leave";
                    // Longer than a page that does not answer a navigation is given.
                    pump_for(zub_piece_webview::webkitgtk_web::ANSWER_WITHIN + 1500ms);
                    EXPECT_EQ(page_dialogs(), std::vector<GtkWidget*> { question }) << "the question still waits";
                    auto now = web_processes();
                    for (const auto& pid : before) {
                        EXPECT_TRUE(now.contains(pid)) << "the waiting page's process " << pid << " was ended";
                    }
                    if (std::string_view(reply) == "Cancel") {
                        EXPECT_FALSE(save_window_png("questions-leave-page").empty());
                    }
                    ASSERT_TRUE(press_titled(question, reply));
                    ASSERT_TRUE(pump_until([] { return page_dialogs().empty(); })) << "the answer closes the question";
                    if (std::string_view(reply) == "Cancel") {
                        // Staying: the page and its process go on, after the time too.
                        pump_for(zub_piece_webview::webkitgtk_web::ANSWER_WITHIN + 1000ms);
                        EXPECT_EQ(page_value(b, "window.kept"), "yes") << "the page the user stayed on is gone";
                    }
                }
                // Leaving: the next page loads.
                EXPECT_TRUE(page_says(b, "window.result", "next"));
                EXPECT_TRUE(pump_until([&] { return page_loaded(b, server.url("/next")); }));
                EXPECT_TRUE(b.gone.empty());
            });
}

constexpr std::string_view STOP = "Don't allow this page to show more dialogs";

// Prints once loaded, and again each time it is told to; counts its prints.
constexpr const char* PRINTS = "<!doctype html><body style='margin:0;background:#1e90ff'><script>"
                               "window.prints = 0;"
                               "window.printAgain = () => { print(); window.prints++; };"
                               "onload = () => setTimeout(printAgain, 50);"
                               "</script></body>";

TEST(WebKitGtkQuestions, APagesPrintDialogIsItsViewsLeavesThePageRunningAndGoesWithIt)
{
    Server server;
    server.page("/prints", PRINTS);
    server.page("/next", "<!doctype html><body><script>window.result = 'next';</script></body>");
    Bound b;
    std::string prints = server.url("/prints");
    auto shown = zub_reactive::Signal<bool>::create(true);
    run_app(
        [&] {
            return zub_core::build::AnyPiece(
                zub_pieces::structure::when([shown] { return shown.get(); }, [&] { return bound_view(b, prints); })
                    .otherwise([] { return zub_pieces::leaves::label("closed"); }));
        },
        [&] {
            NestedPrintLoop nested;
            GtkWidget* dialog = nullptr;
            ASSERT_TRUE(pump_until([&] { return (dialog = shown_print_dialog()) != nullptr || nested.seen; }))
                << "the page's print dialog shows";
            ASSERT_FALSE(nested.seen) << "the print dialog ran a main loop of its own, the page waiting";
            // The page goes on while its dialog asks, and the window stays free.
            EXPECT_TRUE(page_says(b, "window.prints", "1"));
            GtkWidget* web = web_view_widget();
            ASSERT_NE(web, nullptr);
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(gtk_widget_get_root(web)));
            EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
            EXPECT_EQ(titled(dialog, GTK_TYPE_CHECK_BUTTON, STOP), nullptr) << "the first dialog offers nothing yet";
            EXPECT_FALSE(save_window_png("questions-print").empty());
            // Asked again meanwhile: still the one dialog.
            EXPECT_TRUE(page_says(b, "(printAgain(), window.prints)", "2"));
            pump_for(300ms);
            EXPECT_EQ(print_dialogs(), std::vector<GtkWidget*> { dialog });

            // Leaving the page takes its dialog.
            b.url->set(server.url("/next"));
            b.load->notify();
            EXPECT_TRUE(page_says(b, "window.result", "next"));
            EXPECT_TRUE(pump_until([] { return print_dialogs().empty(); })) << "the print dialog outlives its page";

            // Back on the page: its second dialog offers to stop them, and once stopped none shows.
            b.url->set(prints);
            b.load->notify();
            ASSERT_TRUE(pump_until([&] { return (dialog = shown_print_dialog()) != nullptr; }));
            ASSERT_TRUE(click_titled(dialog, "Cancel"));
            ASSERT_TRUE(pump_until([] { return print_dialogs().empty(); })) << "the dialog closes unanswered";
            EXPECT_TRUE(page_says(b, "(printAgain(), window.prints)", "2"));
            ASSERT_TRUE(pump_until([&] { return (dialog = shown_print_dialog()) != nullptr; }));
            GtkWidget* stop = titled(dialog, GTK_TYPE_CHECK_BUTTON, STOP);
            ASSERT_NE(stop, nullptr) << "the page's second print dialog offers to stop them";
            ASSERT_TRUE(testing_gtk::click_center(stop));
            ASSERT_TRUE(pump_until([&] { return gtk_check_button_get_active(GTK_CHECK_BUTTON(stop)); }));
            ASSERT_TRUE(click_titled(dialog, "Cancel"));
            ASSERT_TRUE(pump_until([] { return print_dialogs().empty(); }));
            EXPECT_TRUE(page_says(b, "(printAgain(), window.prints)", "3"));
            pump_for(500ms);
            EXPECT_TRUE(print_dialogs().empty()) << "a stopped page still prints";

            // Another page starts over, and closing the view takes its dialog.
            b.url->set(server.url("/next"));
            b.load->notify();
            ASSERT_TRUE(page_says(b, "window.result", "next"));
            b.url->set(prints);
            b.load->notify();
            ASSERT_TRUE(pump_until([&] { return shown_print_dialog() != nullptr; })) << "the page's count starts over";
            shown.set(false);
            EXPECT_TRUE(pump_until([] { return print_dialogs().empty(); })) << "a closed view leaves its print dialog";
            // The engine's last clean-up at exit fails when no view is left: a quiet page comes back first.
            prints = server.url("/next");
            shown.set(true);
            EXPECT_TRUE(page_says(b, "window.result", "next"));
            EXPECT_TRUE(b.gone.empty());
        });
}

} // namespace
} // namespace webkitgtk_test
