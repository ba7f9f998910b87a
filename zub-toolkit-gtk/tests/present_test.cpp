// Alerts, prompts and file panels: their window, stacking, answers,
// dismissal, and the answer without any window.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_spec/present.hpp>

#include "app.hpp"
#include "present.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::PresentResult;
namespace present = zub_spec::present;

GtkWidget* button_labelled(GtkWidget* w, std::string_view label)
{
    if (GTK_IS_BUTTON(w)) {
        const char* l = gtk_button_get_label(GTK_BUTTON(w));
        if (l && label == l)
            return w;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = button_labelled(c, label))
            return f;
    return nullptr;
}

// The chooser dialog GTK shows for a native chooser when there is no portal.
GtkWindow* chooser_window()
{
    GListModel* tops = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(tops) && !found; ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(tops, i));
        if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)))
            found = w;
        g_object_unref(w);
    }
    return found;
}

// The chooser loads the folder before a file set on it counts as chosen.
bool wait_chosen(GtkWindow* dialog, const std::filesystem::path& path)
{
    return pump_until([&] {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GFile* f = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        G_GNUC_END_IGNORE_DEPRECATIONS
        char* chosen = f ? g_file_get_path(f) : nullptr;
        bool same = chosen && std::filesystem::path(chosen) == path;
        g_free(chosen);
        if (f)
            g_object_unref(f);
        return same;
    });
}

std::optional<PresentResult> answer(const testing::App& app, std::uint64_t id)
{
    for (const auto& p : app.all<zub_spec::events::Presented>())
        if (p.presentation == id)
            return p.result;
    return std::nullopt;
}

TEST(Presentations, WithoutAnyWindowTheAnswerIsCancelledAtOnce)
{
    Gtk gtk;
    std::vector<zub_spec::Event> events;
    gtk.set_event_sink([&](zub_spec::NodeId, zub_spec::Event e) { events.push_back(std::move(e)); });
    gtk.present(5, { present::Alert { "Hello", {}, std::nullopt, 0 } });
    ASSERT_EQ(events.size(), 1u);
    auto* p = events[0].get_if<zub_spec::events::Presented>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->presentation, 5u);
    EXPECT_EQ(p->result, PresentResult::cancelled());
    EXPECT_FALSE(presented_window(5).has_value());
    gtk.set_event_sink(nullptr);
}

TEST(Presentations, AlertsAndPromptsAnswerOnTheirWindowAndStack)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.width = 500;
    options.height = 360;
    app.run(gtk, options, nullptr, [&](Gtk& g) {
        g.present(1, { present::Alert { "Close all tabs?",
                                        { { "Close Tabs", present::ButtonRole::Destructive },
                                          { "Cancel", present::ButtonRole::Cancel } },
                                        std::string("You have 3 tabs open."), 0 } });
        auto alert = presented_window(1);
        ASSERT_TRUE(alert && alert->window);
        EXPECT_EQ(gtk_window_get_transient_for(alert->window), app.window());
        EXPECT_TRUE(gtk_window_get_modal(alert->window));
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(alert->window)); }));
        testing::wait_for_frame(GTK_WIDGET(alert->window));
        ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/alert.png"));

        // A second presentation stacks on the first.
        g.present(2, { present::Prompt { "Rename", "Name", "draft", "Rename", "Cancel", std::nullopt } });
        auto prompt = presented_window(2);
        ASSERT_TRUE(prompt && prompt->window);
        EXPECT_EQ(gtk_window_get_transient_for(prompt->window), alert->window);
        EXPECT_EQ(prompt->host, app.window());

        // The prompt's confirm answers its text, even an empty one.
        GtkWidget* entry = testing::find_widget(GTK_WIDGET(prompt->window), GTK_TYPE_ENTRY);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "draft");
        gtk_editable_set_text(GTK_EDITABLE(entry), "");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_dialog_response(GTK_DIALOG(prompt->window), GTK_RESPONSE_OK);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_EQ(answer(app, 2), (PresentResult { PresentResult::Text { "" } }));
        EXPECT_FALSE(presented_window(2).has_value());

        // A real click on the alert's second button answers index 1.
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(alert->window)); }));
        GtkWidget* cancel = button_labelled(GTK_WIDGET(alert->window), "Cancel");
        ASSERT_NE(cancel, nullptr);
        testing::wait_for_frame(cancel);
        ASSERT_TRUE(testing::click(cancel, 10, 10));
        ASSERT_TRUE(pump_until([&] { return answer(app, 1).has_value(); }));
        EXPECT_EQ(answer(app, 1), (PresentResult { PresentResult::Button { 1 } }));

        // An alert without buttons has one; a prompt's cancel is a cancel.
        g.present(3, { present::Alert { "Done", {}, std::nullopt, 0 } });
        GtkWidget* ok = button_labelled(GTK_WIDGET(presented_window(3)->window), "OK");
        ASSERT_NE(ok, nullptr);
        g_signal_emit_by_name(ok, "clicked");
        EXPECT_EQ(answer(app, 3), (PresentResult { PresentResult::Button { 0 } }));
        g.present(4, { present::Prompt { "Rename", "", "x", "Rename", "Cancel", std::nullopt } });
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_dialog_response(GTK_DIALOG(presented_window(4)->window), GTK_RESPONSE_CANCEL);
        G_GNUC_END_IGNORE_DEPRECATIONS
        EXPECT_EQ(answer(app, 4), PresentResult::cancelled());

        // Dismissed first, a presentation never answers; an unknown one is ignored.
        g.present(6, { present::Alert { "Late", { { "OK", present::ButtonRole::Normal } }, std::nullopt, 0 } });
        GtkWindow* late = presented_window(6)->window;
        g_object_ref(late);
        g.dismiss(6);
        g.dismiss(99);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(late)));
        testing::pump_for(50ms);
        EXPECT_FALSE(answer(app, 6).has_value());
        g_object_unref(late);
    });
    EXPECT_TRUE(app.ran);
}

TEST(Presentations, ACheckBoxUnderTheMessageAnswersWithTheButton)
{
    Gtk gtk;
    testing::App app;
    app.run(gtk, zub_spec::WindowOptions {}, nullptr, [&](Gtk& g) {
        struct Case {
            bool prompt;
            bool tick;
            int response; // a button index, or the prompt's response
            PresentResult answer;
        };
        const Case cases[] = {
            { false, true, 0, { PresentResult::Button { 0 }, true } },
            { false, false, 1, { PresentResult::Button { 1 }, false } },
            { false, true, GTK_RESPONSE_DELETE_EVENT, { PresentResult::Cancelled {}, true } },
            { true, true, GTK_RESPONSE_OK, { PresentResult::Text { "x" }, true } },
            { true, true, GTK_RESPONSE_CANCEL, { PresentResult::Cancelled {}, true } },
        };
        std::uint64_t id = 10;
        for (const auto& c : cases) {
            ++id;
            if (c.prompt)
                g.present(id, { present::Prompt { "Name?", "", "x", "OK", "Cancel", std::nullopt, std::string("Stop asking") } });
            else
                g.present(id, { present::Alert { "Sure?",
                                                 { { "Cancel", present::ButtonRole::Cancel }, { "OK", present::ButtonRole::Normal } },
                                                 std::nullopt, 0, std::string("Stop asking") } });
            auto shown = presented_window(id);
            ASSERT_TRUE(shown && shown->window);
            GtkWidget* check = testing::find_widget(GTK_WIDGET(shown->window), GTK_TYPE_CHECK_BUTTON);
            ASSERT_NE(check, nullptr) << id;
            EXPECT_STREQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(check)), "Stop asking");
            EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) << "offered unticked";
            gtk_check_button_set_active(GTK_CHECK_BUTTON(check), c.tick);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_dialog_response(GTK_DIALOG(shown->window), c.response);
            G_GNUC_END_IGNORE_DEPRECATIONS
            EXPECT_EQ(answer(app, id), c.answer) << id;
        }

        // Without a label there is no check box.
        g.present(30, { present::Alert { "Plain", {}, std::nullopt, 0 } });
        EXPECT_EQ(testing::find_widget(GTK_WIDGET(presented_window(30)->window), GTK_TYPE_CHECK_BUTTON), nullptr);
        g.dismiss(30);
    });
    EXPECT_TRUE(app.ran);
}

TEST(Presentations, FilePanelsAnswerPathsOrCancel)
{
    zub_base::testing::TempDir scratch { "zub-present" };
    const std::filesystem::path& dir = scratch.path();
    std::ofstream(dir / "notes.txt") << "hello";
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    app.run(gtk, options, nullptr, [&](Gtk& g) {
        g.present(10, { present::OpenFile { "Choose a text", { { "Text", { "txt", "md" } } }, false } });
        ASSERT_TRUE(pump_until([&] { return chooser_window() != nullptr; }));
        GtkWindow* dialog = chooser_window();
        EXPECT_EQ(gtk_window_get_transient_for(dialog), app.window());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GFile* file = g_file_new_for_path((dir / "notes.txt").c_str());
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), file, nullptr);
        g_object_unref(file);
        ASSERT_TRUE(wait_chosen(dialog, dir / "notes.txt"));
        testing::pump_for(100ms);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(pump_until([&] { return answer(app, 10).has_value(); }));
        EXPECT_EQ(answer(app, 10), (PresentResult { PresentResult::Files { { (dir / "notes.txt").string() } } }));
        ASSERT_TRUE(pump_until([&] { return chooser_window() == nullptr; }));

        g.present(11, { present::SaveFile { "Save as", "page.html", "", {} } });
        ASSERT_TRUE(pump_until([&] { return chooser_window() != nullptr; }));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_dialog_response(GTK_DIALOG(chooser_window()), GTK_RESPONSE_CANCEL);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(pump_until([&] { return answer(app, 11).has_value(); }));
        EXPECT_EQ(answer(app, 11), PresentResult::cancelled());
        ASSERT_TRUE(pump_until([&] { return chooser_window() == nullptr; }));

        g.present(12, { present::OpenFolder { "Pick a folder" } });
        ASSERT_TRUE(pump_until([&] { return chooser_window() != nullptr; }));
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GFile* folder = g_file_new_for_path(dir.c_str());
        gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser_window()), folder, nullptr);
        g_object_unref(folder);
        ASSERT_TRUE(wait_chosen(chooser_window(), dir));
        testing::pump_for(100ms);
        gtk_dialog_response(GTK_DIALOG(chooser_window()), GTK_RESPONSE_ACCEPT);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(pump_until([&] { return answer(app, 12).has_value(); }));
        auto folder_answer = answer(app, 12);
        auto* files = std::get_if<PresentResult::Files>(&folder_answer->value);
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->paths.size(), 1u);
        EXPECT_EQ(std::filesystem::path(files->paths[0]), dir);
    });
    EXPECT_TRUE(app.ran);
}

// Whether the keyboard focus of the widget's window is on it or inside it (an
// entry's focus is its text child).
bool focus_within(GtkWidget* w)
{
    GtkRoot* root = gtk_widget_get_root(w);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == w || gtk_widget_is_ancestor(focus, w));
}

GtkWidget* popover_of(std::uint64_t id)
{
    auto shown = presented_window(id);
    return shown && GTK_IS_POPOVER(shown->object) ? GTK_WIDGET(shown->object) : nullptr;
}

TEST(Presentations, ADialogOverAViewShowsOnlyWithItsViewAndLeavesTheWindowFree)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.width = 640;
    options.height = 480;
    // Two pages in a stack, as two tabs are, and a field outside them.
    GtkWidget* box = nullptr;
    GtkWidget* stack = nullptr;
    GtkWidget* first = nullptr;
    GtkWidget* second = nullptr;
    GtkWidget* field = nullptr;
    app.run(
        gtk, options,
        [&](Gtk& g) {
            box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            field = gtk_entry_new();
            stack = gtk_stack_new();
            first = gtk_label_new("first page");
            second = gtk_label_new("second page");
            gtk_widget_set_vexpand(stack, TRUE);
            gtk_stack_add_named(GTK_STACK(stack), first, "first");
            gtk_stack_add_named(GTK_STACK(stack), second, "second");
            gtk_box_append(GTK_BOX(box), field);
            gtk_box_append(GTK_BOX(box), stack);
            gtk_widget_set_size_request(box, 640, 480);
            g.insert(app.root, g.adopt(box), 0);
        },
        [&](Gtk& g) {
            zub_spec::Handle page = g.adopt(first);
            g.present_over(page, 1,
                           { present::Alert { "a.test",
                                              { { "OK", present::ButtonRole::Normal } },
                                              std::string("Hello from the page"),
                                              0,
                                              std::string("Don't allow this page to show more dialogs") } });
            GtkWidget* dialog = popover_of(1);
            ASSERT_NE(dialog, nullptr) << "over a view, a dialog is a popover on it";
            EXPECT_EQ(gtk_widget_get_parent(dialog), first);
            EXPECT_FALSE(gtk_popover_get_autohide(GTK_POPOVER(dialog))) << "it grabs nothing";
            ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(dialog); }));
            testing::wait_for_frame(dialog);
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/alert_over_view.png"));

            // The rest of the window takes clicks and the keyboard meanwhile.
            ASSERT_TRUE(testing::click(field, 10, 10));
            ASSERT_TRUE(pump_until([&] { return focus_within(field); }));
            ASSERT_TRUE(testing::press_keys({ GDK_KEY_x }));
            ASSERT_TRUE(
                pump_until([&] { return std::string_view(gtk_editable_get_text(GTK_EDITABLE(field))) == "x"; }));
            EXPECT_FALSE(answer(app, 1).has_value()) << "typing elsewhere answers nothing";

            // Another page shown hides it; its own page brings it back, still waiting.
            gtk_stack_set_visible_child(GTK_STACK(stack), second);
            ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(dialog); }));
            testing::pump_for(100ms);
            EXPECT_FALSE(answer(app, 1).has_value()) << "hiding is no answer";
            gtk_stack_set_visible_child(GTK_STACK(stack), first);
            ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(dialog); }));

            // Escape answers it as cancelled, with the check box as it was.
            GtkWidget* check = testing::find_widget(dialog, GTK_TYPE_CHECK_BUTTON);
            ASSERT_NE(check, nullptr);
            gtk_check_button_set_active(GTK_CHECK_BUTTON(check), TRUE);
            GtkWidget* ok = button_labelled(dialog, "OK");
            ASSERT_NE(ok, nullptr);
            gtk_widget_grab_focus(ok);
            ASSERT_TRUE(pump_until([&] { return gtk_widget_is_focus(ok); }));
            ASSERT_TRUE(testing::press_keys({ GDK_KEY_Escape }));
            ASSERT_TRUE(pump_until([&] { return answer(app, 1).has_value(); }));
            EXPECT_EQ(answer(app, 1), (PresentResult { PresentResult::Cancelled {}, true }));
            EXPECT_FALSE(presented_window(1).has_value());
            EXPECT_EQ(gtk_widget_get_first_child(first), nullptr) << "the popover left its view";

            // A prompt answers its text with Enter in its field.
            g.present_over(page, 2,
                           { present::Prompt { "a.test", "", "draft", "OK", "Cancel", std::string("Name?") } });
            GtkWidget* asking = popover_of(2);
            ASSERT_NE(asking, nullptr);
            GtkWidget* entry = testing::find_widget(asking, GTK_TYPE_ENTRY);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(pump_until([&] { return focus_within(entry); })) << "the prompt's field takes the keyboard";
            gtk_editable_set_text(GTK_EDITABLE(entry), "typed");
            g_signal_emit_by_name(entry, "activate");
            EXPECT_EQ(answer(app, 2), (PresentResult { PresentResult::Text { "typed" } }));

            // Closed from code, it answers nothing and leaves nothing on the view.
            g.present_over(page, 3, { present::Alert { "a.test", {}, std::nullopt, 0 } });
            ASSERT_NE(popover_of(3), nullptr);
            g.dismiss(3);
            testing::pump_for(50ms);
            EXPECT_FALSE(answer(app, 3).has_value());
            EXPECT_EQ(gtk_widget_get_first_child(first), nullptr);

            // A file panel has no place over a view: it is the window's.
            g.present_over(page, 4, { present::OpenFolder { "Pick" } });
            auto panel = presented_window(4);
            ASSERT_TRUE(panel.has_value());
            EXPECT_TRUE(GTK_IS_NATIVE_DIALOG(panel->object));
            g.dismiss(4);
        });
    EXPECT_TRUE(app.ran);
}

TEST(Presentations, AViewThatGoesAnswersItsDialogAsCancelled)
{
    Gtk gtk;
    testing::App app;
    GtkWidget* box = nullptr;
    GtkWidget* page = nullptr;
    app.run(
        gtk, zub_spec::WindowOptions {},
        [&](Gtk& g) {
            box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            page = gtk_label_new("page");
            gtk_widget_set_vexpand(page, TRUE);
            gtk_box_append(GTK_BOX(box), page);
            g.insert(app.root, g.adopt(box), 0);
        },
        [&](Gtk& g) {
            g.present_over(g.adopt(page), 7, { present::Alert { "a.test", {}, std::nullopt, 0 } });
            ASSERT_NE(popover_of(7), nullptr);
            gtk_box_remove(GTK_BOX(box), page);
            ASSERT_TRUE(pump_until([&] { return answer(app, 7).has_value(); }));
            EXPECT_EQ(answer(app, 7), PresentResult::cancelled());
            EXPECT_FALSE(presented_window(7).has_value());
        });
    EXPECT_TRUE(app.ran);
}

} // namespace
} // namespace zub_toolkit_gtk
