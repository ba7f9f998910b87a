// A page that asks its user something, on the real engine: whether to leave
// it (its own beforeunload question). A page waiting for the answer is no
// hung page.

#include <webkit/webkit.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <zub_piece_webview/testing/app.hpp>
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

} // namespace
} // namespace webkitgtk_test
