// Native outlines on GTK with an outline driver of the tests' own: rows
// expand and collapse by the disclosure arrow and by the engine, selection
// reports tokens, and group rows cannot be selected.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "list_support.hpp"
#include "lists/lists.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::NodeId;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

constexpr NodeId TREE = NodeId::from_parts(1, 61);
using Tokens = std::vector<std::uint64_t>;

// 1 (11, 12 (121)), 2, 3; 3 is a group row.
struct FakeTree {
    Gtk* gtk = nullptr;
    std::map<std::optional<std::uint64_t>, Tokens> children { { std::nullopt, { 1, 2, 3 } },
                                                              { 1, { 11, 12 } },
                                                              { 12, { 121 } } };
    std::map<const void*, zub_spec::Handle> labels;
    std::vector<std::tuple<std::uint64_t, std::optional<std::uint64_t>, std::optional<std::size_t>>> moves;
    int binds = 0;

    zub_spec::TreeSource source()
    {
        zub_spec::TreeSource s;
        s.child_count = [this](std::optional<std::uint64_t> parent) -> std::int64_t {
            auto it = children.find(parent);
            return it == children.end() ? 0 : static_cast<std::int64_t>(it->second.size());
        };
        s.child = [this](std::optional<std::uint64_t> parent, std::size_t i) { return children.at(parent).at(i); };
        s.is_expandable = [this](std::uint64_t t) { return children.contains(t); };
        s.is_group = [](std::uint64_t t) { return t == 3; };
        s.item_flag = [](std::uint64_t) { return false; };
        s.bind = [this](std::uint64_t token, const zub_spec::Handle& cell) {
            ++binds;
            auto& label = labels[cell.get()];
            if (!label) {
                label = gtk->adopt(gtk_label_new(""));
                gtk->insert(cell, label, 0);
                gtk->set_frame(label, { 4, 0, 200, 24 }, nullptr);
            }
            std::string text = "Item " + std::to_string(token);
            gtk_label_set_text(GTK_LABEL(testing::widget(label)), text.c_str());
        };
        s.recycle = [](const zub_spec::Handle&) {};
        s.layout_width = [](const zub_spec::Handle&, double) {};
        s.layout_size = [](const zub_spec::Handle&, double, double) {};
        s.cell_height = [](const zub_spec::Handle&) { return 24.0; };
        s.type_select = [](std::uint64_t t) { return std::to_string(t); };
        return s;
    }
};

class Trees : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 480, 360);
        ASSERT_TRUE(root);
        gtk.set_event_sink(log.sink());
        fake.gtk = &gtk;
        tree = gtk.realize("zub.tree", props::TreeProps {}, TREE);
        gtk.insert(root, tree, 0);
        gtk.set_frame(tree, { 0, 0, 480, 360 }, nullptr);
        gtk.attach_tree(tree, fake.source());
        w = testing::widget(tree);
        ASSERT_TRUE(pump_until([&] { return lists::tree_expander(w, 3) != nullptr; }));
        ASSERT_TRUE(testing::wait_for_frame(w));
    }
    void TearDown() override { gtk.set_event_sink(nullptr); }
    void patch(props::TreePatch p) { gtk.update(tree, "zub.tree", p, nullptr); }
    Tokens rows() { return lists::tree_view(w).rows; }
    template <class T>
    std::vector<T> all() const
    {
        return log.all<T>(TREE);
    }
    // Clicks the disclosure arrow at the start of the token's row.
    bool click_arrow(std::uint64_t token)
    {
        GtkWidget* expander = lists::tree_expander(w, token);
        GtkWidget* arrow = expander ? gtk_widget_get_first_child(expander) : nullptr;
        while (arrow && g_strcmp0(gtk_widget_get_css_name(arrow), "expander") != 0)
            arrow = gtk_widget_get_next_sibling(arrow);
        return arrow && testing::click(arrow, gtk_widget_get_width(arrow) / 2.0, gtk_widget_get_height(arrow) / 2.0);
    }

    Gtk gtk;
    zub_spec::Handle root;
    zub_spec::Handle tree;
    GtkWidget* w = nullptr;
    FakeTree fake;
    testing::EventLog log;
};

TEST_F(Trees, TheDisclosureArrowExpandsAndCollapsesAndReportsIt)
{
    EXPECT_EQ(rows(), (Tokens { 1, 2, 3 }));
    ASSERT_TRUE(click_arrow(1));
    ASSERT_TRUE(pump_until([&] { return rows().size() == 5; }));
    EXPECT_EQ(rows(), (Tokens { 1, 11, 12, 2, 3 }));
    EXPECT_EQ(lists::tree_view(w).depths, (std::vector<std::size_t> { 0, 1, 1, 0, 0 }));
    ASSERT_EQ(all<ev::Disclosure>().size(), 1u);
    EXPECT_EQ(all<ev::Disclosure>()[0], (ev::Disclosure { 1, true }));
    ASSERT_TRUE(pump_until([&] { return lists::tree_expander(w, 12) != nullptr; }));
    ASSERT_TRUE(testing::wait_for_frame(w));
    EXPECT_EQ(testing::cell_text(gtk_tree_expander_get_child(GTK_TREE_EXPANDER(lists::tree_expander(w, 11)))),
              "Item 11");
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/tree-expanded.png"));

    ASSERT_TRUE(click_arrow(1));
    ASSERT_TRUE(pump_until([&] { return rows().size() == 3; }));
    ASSERT_EQ(all<ev::Disclosure>().size(), 2u);
    EXPECT_EQ(all<ev::Disclosure>()[1], (ev::Disclosure { 1, false }));
}

TEST_F(Trees, TheEngineExpandsSelectsAndReloadsWithoutReports)
{
    patch({ props::TreePatch::SetExpanded { 1, true } });
    ASSERT_TRUE(pump_until([&] { return rows().size() == 5; }));
    patch({ props::TreePatch::SetExpanded { 12, true } });
    ASSERT_TRUE(pump_until([&] { return rows().size() == 6; }));
    EXPECT_EQ(rows(), (Tokens { 1, 11, 12, 121, 2, 3 }));
    EXPECT_TRUE(all<ev::Disclosure>().empty()) << "the engine's own expansion is not reported";

    patch({ props::TreePatch::Select { { 121, 999 } } });
    EXPECT_TRUE(all<ev::TreeSelected>().empty());
    auto* model = gtk_list_view_get_model(GTK_LIST_VIEW(lists::tree_view(w).view));
    EXPECT_TRUE(gtk_selection_model_is_selected(model, 3)) << "the shown token is selected, the unknown one ignored";

    // A selection the backend did not make is reported by token.
    gtk_selection_model_select_item(model, 4, TRUE);
    ASSERT_FALSE(all<ev::TreeSelected>().empty());
    EXPECT_EQ(all<ev::TreeSelected>().back().tokens, Tokens { 2 });

    // A group row takes no selection.
    ASSERT_TRUE(pump_until([&] { return lists::tree_expander(w, 3) != nullptr; }));
    // The click goes to the screen: the rows must stand where they are drawn.
    ASSERT_TRUE(testing::wait_for_frame(w));
    GtkWidget* group = lists::tree_expander(w, 3);
    ASSERT_TRUE(testing::click(group, 60, gtk_widget_get_height(group) / 2.0));
    testing::pump_for(150ms);
    EXPECT_EQ(all<ev::TreeSelected>().back().tokens, Tokens { 2 });

    // A reload shows the driver's new children; collapsing goes back to the top level.
    fake.children[std::nullopt] = { 2, 1 };
    patch({ props::TreePatch::Reload {} });
    ASSERT_TRUE(pump_until([&] { return rows() == Tokens { 2, 1 }; }));
    EXPECT_TRUE(all<ev::Disclosure>().empty());
}

// Keys typed in quick succession select the first row, from the selected one
// on, whose text starts with them; a pause starts over.
TEST_F(Trees, TypingSelectsTheRowWhoseTextStartsWithTheKeys)
{
    patch({ props::TreePatch::SetExpanded { 1, true } });
    ASSERT_TRUE(pump_until([&] { return rows().size() == 5; }));
    patch({ props::TreePatch::SetExpanded { 12, true } });
    ASSERT_TRUE(pump_until([&] { return rows() == Tokens { 1, 11, 12, 121, 2, 3 }; }));
    ASSERT_TRUE(pump_until([&] { return lists::tree_expander(w, 2) != nullptr; }));
    ASSERT_TRUE(testing::wait_for_frame(w));
    GtkWidget* two = lists::tree_expander(w, 2);
    ASSERT_TRUE(testing::click(two, 60, gtk_widget_get_height(two) / 2.0));
    ASSERT_TRUE(pump_until([&] { return !all<ev::TreeSelected>().empty(); }));
    ASSERT_EQ(all<ev::TreeSelected>().back().tokens, Tokens { 2 });

    struct Case {
        unsigned long key;
        bool pause_before;
        std::uint64_t selected;
        const char* why;
    };
    const Case cases[] = {
        { 0x31, false, 1, "\"1\" from row 2 on: the group row is passed, the search wraps to 1" },
        { 0x32, false, 12, "\"12\" from 1 on" },
        { 0x31, false, 121, "\"121\"" },
        { 0x32, true, 2, "after a pause \"2\" alone" },
        { 0x33, true, 2, "\"3\" is only the group row: the selection stays" },
    };
    for (const auto& c : cases) {
        if (c.pause_before)
            testing::pump_for(1100ms);
        std::size_t before = all<ev::TreeSelected>().size();
        ASSERT_TRUE(testing::press_keys({ c.key })) << c.why;
        if (c.selected != all<ev::TreeSelected>().back().tokens.front()) {
            ASSERT_TRUE(pump_until([&] { return all<ev::TreeSelected>().size() > before; })) << c.why;
        } else {
            testing::pump_for(100ms);
        }
        EXPECT_EQ(all<ev::TreeSelected>().back().tokens, Tokens { c.selected }) << c.why;
    }
    // With Ctrl the key is a shortcut, not type-select.
    std::size_t before = all<ev::TreeSelected>().size();
    ASSERT_TRUE(testing::press_keys({ 0xffe3 /* Control_L */, 0x31 }));
    testing::pump_for(100ms);
    EXPECT_EQ(all<ev::TreeSelected>().size(), before);
}

} // namespace
} // namespace zub_toolkit_gtk
