// The pager: the composed form presents only the current page, the native
// form follows the state by patches, and the gesture reports of a native
// pager count only for the state's generation.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <optional>
#include <string>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/pager/pager.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/control_props.hpp>

using namespace pieces_support;
using namespace zub_pieces::pager;
namespace ev = zub_spec::events;
using zub_spec::Support;

namespace {

class Pagers : public PiecesTest {
protected:
    RNode three_pages()
    {
        return build(pager(state, moving)
                         .page(zub_pieces::leaves::label("zero"))
                         .page(zub_pieces::leaves::label("one"))
                         .page(zub_pieces::leaves::label("two"))
                         .on_select([this](std::uint64_t key) { chosen.push_back(key); }));
    }
    std::vector<bool> presented(RNode pager)
    {
        std::vector<bool> out;
        for (RNode page : children(pager))
            out.push_back(view(page).presented);
        return out;
    }
    void set_current(std::uint64_t current)
    {
        PagerState s = state.get_untracked();
        s.current = current;
        state.set(s);
        settle();
    }
    void report(std::string text)
    {
        emit(node, ev::Custom { std::move(text), "pager", 0 });
        settle();
    }

    // The root scope owns them, so they are there before the fixture's scope.
    zub_reactive::Signal<PagerState> state = zub_reactive::Scope::root().enter(
        [] { return zub_reactive::Signal<PagerState>::create(PagerState { { 0, 1, 2 }, 7, 1 }); });
    zub_reactive::Signal<bool> moving = zub_reactive::Scope::root().enter([] { return zub_reactive::Signal<bool>::create(false); });
    std::vector<std::uint64_t> chosen;
    RNode node;
};

} // namespace

TEST_F(Pagers, TheComposedPagerPresentsOnlyTheCurrentPage)
{
    kit->set_capability(zub_spec::Cap::Pager, Support::Emulated);
    node = three_pages();
    settle();
    EXPECT_EQ(kind(node), "zub.container");
    EXPECT_EQ(props_of<zub_spec::props::ContainerProps>(node), zub_spec::props::ContainerProps {});
    ASSERT_EQ(children(node).size(), 3u) << "every page is built at once";
    EXPECT_EQ(presented(node), (std::vector { false, true, false }));
    set_current(2);
    EXPECT_EQ(presented(node), (std::vector { false, false, true }));
    set_current(5);
    EXPECT_EQ(presented(node), (std::vector { false, false, false })) << "a key that is not a page presents none";
    EXPECT_TRUE(chosen.empty()) << "following the state reports nothing";
    EXPECT_EQ(kit->count("update"), 0u) << "the composed form sends no state patch";
}

TEST_F(Pagers, TheNativePagerIsPatchedWithEachState)
{
    kit->set_capability(zub_spec::Cap::Pager, Support::Native);
    node = three_pages();
    settle();
    EXPECT_EQ(kind(node), zub_spec::props::PAGER_KIND);
    const std::size_t* count = view(node).props_as<std::size_t>();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 3u) << "the page count";
    EXPECT_EQ(patches<PagerState>(node), (std::vector { PagerState { { 0, 1, 2 }, 7, 1 } }));
    set_current(0);
    EXPECT_EQ(patches<PagerState>(node).back(), (PagerState { { 0, 1, 2 }, 7, 0 }));
    EXPECT_EQ(presented(node), (std::vector { true, true, true })) << "the toolkit shows its pages itself";
}

TEST_F(Pagers, ASelectionDuringADragWaitsForItsSettleReport)
{
    node = three_pages();
    settle();
    report("begin 7");
    EXPECT_TRUE(moving.get_untracked());
    emit(node, ev::Selected { 0 });
    settle();
    EXPECT_TRUE(chosen.empty()) << "ignored while moving";
    report("settle 7 2");
    EXPECT_EQ(chosen, std::vector<std::uint64_t> { 2 });
    EXPECT_FALSE(moving.get_untracked());
    emit(node, ev::Selected { 0 });
    settle();
    EXPECT_EQ(chosen, (std::vector<std::uint64_t> { 2, 0 }));
}

TEST_F(Pagers, GestureReports)
{
    struct Case {
        std::string text;
        bool moving_before;
        std::vector<std::uint64_t> chosen;
        bool moving_after;
        const char* why;
    };
    const std::vector<Case> cases = {
        { "settle 6 2", true, {}, true, "a stale generation changes nothing" },
        { "settle 7", true, {}, false, "no key: moving clears, nothing chosen" },
        { "settle 7 9", true, {}, false, "a key that is no page" },
        { "settle +7 +1", true, { 1 }, false, "a leading plus is accepted" },
        { "  settle\t7   0 ", true, { 0 }, false, "any white space" },
        { "settle 7 x", true, {}, false, "a key that is no number" },
        { "begin 8", false, {}, false, "begin of another generation" },
        { "begin -7", false, {}, false, "signed" },
        { "begin 18446744073709551623", false, {}, false, "overflow" },
        { "begin", false, {}, false, "one word" },
        { "wobble 7", true, {}, true, "another first word" },
        { "", true, {}, true, "empty" },
    };
    node = three_pages();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        moving.set(c.moving_before);
        chosen.clear();
        report(c.text);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(moving.get_untracked(), c.moving_after);
    }
    EXPECT_EQ(parse_report_number("+"), std::nullopt);
    EXPECT_EQ(parse_report_number("++3"), std::nullopt);
    EXPECT_EQ(parse_report_number("18446744073709551615"), std::optional<std::uint64_t>(18446744073709551615u));
}

TEST_F(Pagers, SelectionsMapThroughTheStatesPages)
{
    state.set(PagerState { { 4, 9 }, 7, 4 });
    node = three_pages();
    settle();
    emit(node, ev::Selected { 1 });
    emit(node, ev::Selected { 2 });
    settle();
    EXPECT_EQ(chosen, std::vector<std::uint64_t> { 9 }) << "an index equal to the page count is ignored";
    EXPECT_EQ(state.get_untracked().current, 4u) << "the pager never changes the state itself";
}

TEST_F(Pagers, ThePagerIsExactlyWhatItsParentProposes)
{
    node = three_pages();
    auto measure = [&](zub_spec::Proposal p) {
        return zub_core::tree::with_tree(
            [&](TreeOps& t) { return zub_core::layout::measure_node(static_cast<Tree&>(t), node, p); });
    };
    EXPECT_EQ(measure({ 320.0, 200.0 }), (zub_geometry::Size { 320, 200 }));
    EXPECT_EQ(measure({}), (zub_geometry::Size { 0, 0 }));
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.set_root_size(root, 800, 600);
        t.layout_if_needed();
    });
    auto pager_frame = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node); });
    ASSERT_TRUE(pager_frame);
    for (RNode page : children(node)) {
        auto f = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(page); });
        ASSERT_TRUE(f);
        EXPECT_EQ(*f, (zub_geometry::Rect { 0, 0, pager_frame->width, pager_frame->height })) << "pages overlap";
    }
}
