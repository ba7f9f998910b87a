// Context menus and menu buttons on nodes, drag sources and drop targets,
// accessibility descriptions and the single calls automation reads them by.

#include "input_support.hpp"

#include <functional>

#include <zub_core/tree/a11y.hpp>
#include <zub_spec/transfer.hpp>

using namespace input_support;
using namespace zub_core::tree;
using zub_geometry::Point;
using zub_spec::A11yProps;
using zub_spec::MenuBuilder;
using zub_spec::MenuItem;

namespace {

MenuItem item(std::string title, std::optional<std::string> id = std::nullopt)
{
    MenuItem m = MenuItem::item(std::move(title), 7);
    std::get<MenuItem::Item>(m.value).id = std::move(id);
    return m;
}

std::vector<std::string> titles(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const MenuItem& m : items) {
        if (const auto* i = std::get_if<MenuItem::Item>(&m.value))
            out.push_back(i->title);
        else if (const auto* s = std::get_if<MenuItem::Submenu>(&m.value))
            out.push_back(s->title + "/");
        else
            out.push_back("-");
    }
    return out;
}

class Menus : public InputFixture {
protected:
    // The titles of the menu automation finds for the node; "none" when there is none.
    std::string menu_at(RNode n, Point at = {})
    {
        auto builder = with([&](Tree& t) { return t.context_menu_of(n); });
        if (!builder)
            return "none";
        std::string out;
        for (const std::string& title : titles((*builder)(at)))
            out += (out.empty() ? "" : ",") + title;
        return out;
    }
};

TEST_F(Menus, AMenuOnAWrapperIsShownByItsFirstViewAndFoundForEverythingBelow)
{
    // w > { a > a_child, b } ; outside is a sibling of w.
    RNode w = wrapper(root);
    RNode a = container(w);
    RNode a_child = label(a);
    RNode b = label(w);
    RNode outside = label(root);
    with([&](Tree& t) { t.set_context_menu(w, { item("Copy"), item("Paste") }); });

    auto calls = kit->calls_named("set_context_menu");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].view, view_of(a).id);
    EXPECT_EQ(calls[0].node, a.id()); // reported for the node that shows it
    EXPECT_EQ(titles(view_of(a).context_menu), (std::vector<std::string> { "Copy", "Paste" }));

    for (RNode n : { w, a, a_child, b })
        EXPECT_EQ(menu_at(n), "Copy,Paste");
    EXPECT_EQ(menu_at(outside), "none");
    EXPECT_EQ(menu_at(root), "none");
    EXPECT_EQ(menu_at(RNode { 999, 1 }), "none");

    // A menu of its own wins below it; replacing a menu replaces it everywhere it was stored.
    with([&](Tree& t) {
        t.set_context_menu(b, { item("Rename") });
        t.set_context_menu(w, { item("Cut") });
    });
    EXPECT_EQ(menu_at(b), "Rename");
    EXPECT_EQ(menu_at(a_child), "Cut");
    EXPECT_EQ(menu_at(a), "Cut");
}

TEST_F(Menus, AButtonMenuWinsAtItsNodeAndTheNearestEntryWinsBelow)
{
    // menu_button (native, button menu and context menu) > inner (layout) > leaf
    RNode menu_button = button(root, "More");
    RNode inner = wrapper(menu_button);
    RNode leaf = label(inner);
    with([&](Tree& t) {
        t.set_context_menu(menu_button, { item("Context") });
        t.set_button_menu(menu_button,
                          MenuBuilder([](Point) { return std::vector<MenuItem> { item("From the button") }; }));
    });
    EXPECT_EQ(menu_at(menu_button), "From the button");
    EXPECT_EQ(menu_at(leaf), "From the button");
    with([&](Tree& t) { t.set_context_menu(inner, { item("Nearer") }); });
    EXPECT_EQ(menu_at(leaf), "Nearer");
    EXPECT_EQ(kit->count("set_button_menu"), 1u);
    EXPECT_TRUE(static_cast<bool>(view_of(menu_button).button_menu));

    // A layout-only node keeps its button menu for automation; the toolkit hears nothing.
    kit->clear_calls();
    with([&](Tree& t) {
        t.set_button_menu(inner, MenuBuilder([](Point) { return std::vector<MenuItem> { item("Layout") }; }));
    });
    EXPECT_EQ(kit->count("set_button_menu"), 0u);
    EXPECT_EQ(menu_at(inner), "Layout"); // over the context menu stored at the same node
    EXPECT_EQ(menu_at(leaf), "Nearer"); // the context menu was also stored at the view that shows it
}

TEST_F(Menus, ABuiltMenuIsMadeAtClickTimeForTheClickPoint)
{
    RNode w = wrapper(root);
    RNode l = label(w);
    int unread = 1;
    MenuBuilder builder([&](Point at) {
        std::vector<MenuItem> items { item("Mark " + std::to_string(unread) + " read") };
        if (at.x > 100)
            items.push_back(item("Far right"));
        return items;
    });
    with([&](Tree& t) { t.set_context_menu_fn(w, builder); });
    auto calls = kit->calls_named("set_context_menu_fn");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].node, l.id());

    // The toolkit calls the builder when the menu opens: the state of then counts.
    unread = 5;
    const MenuBuilder& shown = view_of(l).context_menu_fn;
    ASSERT_TRUE(static_cast<bool>(shown));
    EXPECT_EQ(titles(shown(Point { 10, 10 })), (std::vector<std::string> { "Mark 5 read" }));
    EXPECT_EQ(titles(shown(Point { 150, 10 })), (std::vector<std::string> { "Mark 5 read", "Far right" }));
    unread = 6;
    EXPECT_EQ(menu_at(w, Point { 150, 0 }), "Mark 6 read,Far right");

    // A fixed menu read back is a fresh copy for any point.
    with([&](Tree& t) { t.set_context_menu(l, { item("Open") }); });
    auto fixed = with([&](Tree& t) { return *t.context_menu_of(l); });
    auto first = fixed(Point { 0, 0 });
    first.push_back(item("Changed by the caller"));
    EXPECT_EQ(titles(fixed(Point { 500, 500 })), (std::vector<std::string> { "Open" }));
}

TEST_F(Menus, MenusOnSubtreesWithoutAViewAreDroppedWithAWarning)
{
    struct Case {
        const char* why;
        std::function<void(Tree&, RNode)> call;
        std::string warning;
    };
    const Case cases[] = {
        { "fixed", [](Tree& t, RNode n) { t.set_context_menu(n, { item("Copy", "doc:copy") }); },
          "context_menu on a subtree with no native view — menu dropped" },
        { "built",
          [](Tree& t, RNode n) {
              t.set_context_menu_fn(n, MenuBuilder([](Point) { return std::vector<MenuItem> {}; }));
          },
          "context_menu_fn on a subtree with no native view — menu dropped" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode bare = wrapper(root);
        wrapper(bare); // layout-only all the way down
        TreeWarnings warnings;
        kit->clear_calls();
        with([&](Tree& t) {
            c.call(t, bare);
            c.call(t, RNode { 999, 1 }); // a missing node says nothing
        });
        EXPECT_EQ(warnings.messages, std::vector<std::string> { c.warning });
        EXPECT_TRUE(kit->calls().empty());
        EXPECT_EQ(menu_at(bare), "none"); // nothing was stored
        EXPECT_TRUE(with([](Tree& t) { return t.mounted_id_families(); }).empty());
    }
}

TEST_F(Menus, AFixedMenuAddsTheFamiliesOfItsIdentifiersOnce)
{
    RNode l = label(root);
    MenuItem sub { MenuItem::Submenu { "Move to", { item("Left", "tab.move:left"), MenuItem { MenuItem::Separator {} } },
                                       std::nullopt } };
    with([&](Tree& t) {
        t.set_context_menu(l, { item("Close", "tab.menu:close"), item("Pin", "tab.menu:pin"), item("No id"),
                                MenuItem { MenuItem::Separator {} }, sub });
        // A built menu is made later; its identifiers are not known now.
        t.set_context_menu_fn(l, MenuBuilder([](Point) { return std::vector<MenuItem> { item("X", "later:x") }; }));
        EXPECT_EQ(t.mounted_id_families(), (std::vector<std::string> { "tab.menu", "tab.move" }));
    });
}

TEST_F(Menus, DragSourcesAndDropTargetsGoToANodesOwnView)
{
    RNode w = wrapper(root);
    RNode row = container(w);
    std::vector<Point> asked_at;
    zub_spec::DragSource source([&](Point at) -> std::optional<zub_spec::transfer::Offer> {
        asked_at.push_back(at);
        if (at.x < 0)
            return std::nullopt; // not from here
        zub_spec::transfer::Offer offer;
        offer.items.push_back({ { zub_spec::transfer::Representation::make("text/plain", { 'r', 'o', 'w' }) } });
        return offer;
    });
    int accepted = 0;
    zub_spec::transfer::Target target;
    target.types = { "text/plain" };
    target.propose = [](const zub_spec::transfer::Location&) { return zub_spec::transfer::Operation::Copy; };
    target.accept = [&](zub_spec::transfer::Drop) {
        ++accepted;
        return true;
    };

    with([&](Tree& t) {
        t.set_drag_source(w, source); // layout-only: dropped silently
        t.set_drop_target(w, target);
    });
    EXPECT_EQ(kit->count("set_drag_source") + kit->count("set_drop_target"), 0u);

    with([&](Tree& t) {
        t.set_drag_source(row, source);
        t.set_drop_target(row, target);
    });
    const MockView& v = view_of(row);
    ASSERT_TRUE(static_cast<bool>(v.drag_source));
    auto offer = v.drag_source(Point { 4, 2 });
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->types(), (std::vector<std::string> { "text/plain" }));
    EXPECT_FALSE(v.drag_source(Point { -1, 0 }));
    EXPECT_EQ(asked_at.size(), 2u);
    ASSERT_TRUE(v.drop_target);
    EXPECT_EQ(v.drop_target->types, (std::vector<std::string> { "text/plain" }));
    zub_spec::transfer::Location at;
    at.types = { "text/plain" };
    at.operations = { zub_spec::transfer::Operation::Copy };
    EXPECT_TRUE(v.drop_target->deliver(at, *offer));
    EXPECT_EQ(accepted, 1);
}

TEST_F(Menus, AccessibilityDescriptionsMergeAndTheMergedOneReachesTheView)
{
    RNode b = button(root, "Send");
    auto set = [&](A11yProps p) { with([&](Tree& t) { t.set_a11y(b, p); }); };
    auto stored = [&] { return *with([&](Tree& t) { return t.node_a11y(b); }); };

    set({ .label = "Send message", .hint = "Sends it now" });
    set({ .value = "3 recipients", .flag = true });
    set({ .label = "Send mail", .role = zub_spec::Role::of(zub_spec::Role::Kind::Button), .selected = false });
    set({ .hidden = false, .flag = false }); // flags are ORed: nothing clears them

    A11yProps want { .label = "Send mail",
                     .hint = "Sends it now",
                     .value = "3 recipients",
                     .role = zub_spec::Role::of(zub_spec::Role::Kind::Button),
                     .flag = true,
                     .selected = false };
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(view_of(b).a11y, want);
    EXPECT_EQ(kit->count("set_a11y"), 4u);

    // The identifier rides on the same description and survives later merges.
    with([&](Tree& t) { t.set_id(b, "compose:send"); });
    set({ .label = "Send now" });
    EXPECT_EQ(stored().identifier, "compose:send");
    EXPECT_EQ(view_of(b).a11y.identifier, "compose:send");

    // Without a view the description is still kept for automation.
    RNode w = wrapper(root);
    kit->clear_calls();
    with([&](Tree& t) { t.set_a11y(w, { .label = "Group" }); });
    EXPECT_EQ(kit->count("set_a11y"), 0u);
    EXPECT_EQ(with([&](Tree& t) { return t.node_a11y(w); })->label, "Group");
    EXPECT_EQ(with([&](Tree& t) { return t.node_a11y(RNode { 999, 1 }); }), std::nullopt);

    // A wrapper round one view (a frame, a padding) hands the description to that view.
    RNode around = wrapper(root);
    RNode inner = wrapper(around);
    RNode close = button(inner, "x");
    with([&](Tree& t) {
        t.set_a11y(around, { .label = "Close Tab", .role = zub_spec::Role::of(zub_spec::Role::Kind::Button) });
    });
    EXPECT_EQ(view_of(close).a11y.label, "Close Tab");
    EXPECT_EQ(view_of(close).a11y.role, zub_spec::Role::of(zub_spec::Role::Kind::Button));
    EXPECT_EQ(with([&](Tree& t) { return t.node_a11y(close); })->label, "Close Tab");
}

TEST_F(Menus, ACanvasReadsItsTextFromItsDescription)
{
    RNode canvas = native(root, "zub.canvas", zub_spec::props::CanvasProps {});
    RNode l = label(root, "own text");
    struct Case {
        const char* why;
        A11yProps props;
        std::string canvas_text;
    };
    const Case cases[] = {
        { "a hint alone leaves it", { .hint = "a chart" }, "" },
        { "the label", { .label = "Sales by month" }, "Sales by month" },
        { "a value wins over the label", { .value = "rising" }, "rising" },
        { "a later label leaves the merged value", { .label = "Sales" }, "rising" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        with([&](Tree& t) {
            t.set_a11y(canvas, c.props);
            t.set_a11y(l, c.props); // other kinds keep their own text
            EXPECT_EQ(t.node_probe(canvas)->text, c.canvas_text);
            EXPECT_EQ(t.node_probe(l)->text, "own text");
        });
    }
}

TEST_F(Menus, TheAccessibilityListingHoldsIdentifiedNodesWithViewsInSlotOrder)
{
    RNode b = button(root, "Go");
    RNode unnamed = label(root);
    RNode w = wrapper(root);
    RNode l = label(root, "Status");
    with([&](Tree& t) {
        t.set_id(l, "status");
        t.set_id(b, "go");
        t.set_id(w, "group"); // no view: left out
        t.set_a11y(l, { .value = "ready" });
    });
    view_of(b).reading.text = "Go!";
    auto nodes = with([](Tree& t) { return t.a11y_nodes(); });
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].id, "go");
    EXPECT_EQ(nodes[0].kind, "zub.button");
    EXPECT_EQ(nodes[0].reading.text, "Go!"); // what the view holds
    EXPECT_EQ(nodes[1].id, "status");
    EXPECT_EQ(nodes[1].kind, "zub.label");
    EXPECT_EQ(nodes[1].a11y.value, "ready");
    EXPECT_EQ(nodes[1].a11y.identifier, "status");
    (void)unnamed;
}

TEST_F(Menus, LabelsForTheRecorderPreferTheDescriptionThenTheProbe)
{
    RNode described = button(root, "OK");
    RNode empty_label = button(root, "Cancel");
    RNode textless = wrapper(root);
    with([&](Tree& t) {
        t.set_a11y(described, { .label = "Confirm order" });
        t.set_a11y(empty_label, { .label = "" });
    });
    struct Case {
        const char* why;
        zub_spec::NodeId node;
        std::optional<std::string> label;
    };
    const Case cases[] = {
        { "the accessibility label", described.id(), "Confirm order" },
        { "an empty label gives the title", empty_label.id(), "Cancel" },
        { "neither", textless.id(), std::nullopt },
        { "a missing node", RNode { 999, 1 }.id(), std::nullopt },
        { "no node at all", zub_spec::NodeId::none(), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto answer = label_of(c.node);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.label);
    }
    // A busy tree answers the outer none instead of stopping.
    std::optional<std::optional<std::string>> busy { std::in_place, "unset" };
    with([&](Tree&) { busy = label_of(described.id()); });
    EXPECT_EQ(busy, std::nullopt);
}

TEST_F(Menus, AnnouncementsCarryTheirPriorityAndApplicationHandlersPassThrough)
{
    announce("Download finished");
    announce_urgent("Connection lost");
    auto calls = kit->calls_named("announce");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].detail, "50 Download finished");
    EXPECT_EQ(calls[1].detail, "90 Connection lost");
    EXPECT_EQ(kit->announcements(), (std::vector<std::string> { "Download finished", "Connection lost" }));

    kit->set_application_handlers({ zub_spec::Application { "browser.desktop", "Browser" } });
    auto apps = application_handlers("https://example.org");
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].name, "Browser");
}

TEST(MenusWithoutTree, TheSoftLabelAnswersNoneAndAnnouncementsStop)
{
    EXPECT_EQ(label_of(RNode { 1, 1 }.id()), std::nullopt);
    EXPECT_DEATH(announce("hello"), "zub: no tree installed on this thread");
}

} // namespace
