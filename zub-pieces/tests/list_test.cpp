#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_pieces/structure/list.hpp>
#include <zub_reactive/flush.hpp>

#include "pieces_support.hpp"

using namespace pieces_support;
using namespace zub_pieces::structure;
namespace rx = zub_reactive;
namespace ev = zub_spec::events;
namespace props = zub_spec::props;

namespace {

using Keys = std::vector<std::string>;

// A list over a signal of text keys; each row is a label of its key.
class ListTest : public PieceTest {
protected:
    void SetUp() override
    {
        PieceTest::SetUp();
        data = scope.enter([] { return rx::Signal<Keys>::create(Keys { "a", "b", "c" }); });
    }

    List<std::string, std::string> make()
    {
        return list(items<std::string, std::string>(
                        [d = data, calls = data_calls] {
                            ++*calls;
                            return d.get();
                        },
                        [](const std::string& s) { return s; }),
                    [](ItemSlot<std::string, std::string> slot) {
                        return zub_core::build::PieceFn([slot](BuildCx& cx) {
                            return cx.leaf("zub.label", props::LabelProps { .text = slot.item.get_untracked() }, {});
                        });
                    });
    }

    std::shared_ptr<zub_core::list::ListDriver> driver(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.list_driver(node); });
    }
    std::size_t reloads(RNode node)
    {
        std::size_t n = 0;
        for (const auto& p : patches<props::ListPatch>(node))
            n += std::holds_alternative<props::ListPatch::Reload>(p.value);
        return n;
    }
    template <class V>
    std::vector<V> list_patches(RNode node)
    {
        std::vector<V> out;
        for (const auto& p : patches<props::ListPatch>(node))
            if (const V* v = std::get_if<V>(&p.value))
                out.push_back(*v);
        return out;
    }

    rx::Signal<Keys> data = rx::Signal<Keys>::global({});
    std::shared_ptr<int> data_calls = std::make_shared<int>(0);
};

} // namespace

TEST_F(ListTest, BuildsOneNativeListAndNoRows)
{
    RNode node = build(make());
    EXPECT_EQ(kind(node), "zub.list");
    const auto& p = props_of<props::ListProps>(node);
    EXPECT_FALSE(p.selectable) << "a list without options is not selectable";
    EXPECT_FALSE(p.activate_on_double_click || p.multiple || p.reorderable || p.section_headers);
    EXPECT_EQ(handler_count(node), 0u);
    EXPECT_EQ(*data_calls, 2) << "once untracked for the first rows, once by the data watcher";
    EXPECT_EQ(reloads(node), 1u);
    EXPECT_EQ(driver(node)->count(), 3u);
    EXPECT_EQ(driver(node)->key(1), key_token("b"));
    EXPECT_EQ(driver(node)->key(3), 0u) << "past the end";

    data.set({ "a", "b" });
    settle();
    EXPECT_EQ(reloads(node), 2u);
    EXPECT_EQ(driver(node)->count(), 2u);
    data.set({ "a", "b" });
    settle();
    EXPECT_EQ(reloads(node), 3u) << "a re-run reloads although the tokens are equal";
}

TEST_F(ListTest, ListBuiltOnce)
{
    auto l = make();
    BuildCx cx(root);
    scope.enter([&] { (void)std::move(l).build(cx); });
    try {
        scope.enter([&] { (void)std::move(l).build(cx); });
        ADD_FAILURE() << "the second build went through";
    } catch (const zub_base::Panic& panic) {
        EXPECT_EQ(panic.text(), "List built once");
    }
}

TEST_F(ListTest, HandlersRunInRegistrationOrderWithKeys)
{
    std::vector<std::string> calls;
    std::optional<std::uint64_t> written;
    std::vector<std::uint64_t> token_of_calls;
    ListSelection<std::string> selection {
        [] { return std::optional<std::uint64_t> {}; },
        [&](std::optional<std::uint64_t> t) {
            written = t;
            calls.push_back("write " + std::to_string(t.value_or(0)));
        },
        [&](const std::string& key) {
            token_of_calls.push_back(key_token(key));
            return key_token(key);
        },
    };
    RNode node = build(make()
                           .on_activate([&](std::string k) { calls.push_back("activate " + k); })
                           .on_select([&](std::string k) { calls.push_back("select " + k); })
                           .on_selection([&](std::vector<std::string> ks) {
                               std::string joined = "selection";
                               for (auto& k : ks)
                                   joined += " " + k;
                               calls.push_back(joined);
                           })
                           .selection(selection));
    EXPECT_TRUE(props_of<props::ListProps>(node).selectable);
    EXPECT_TRUE(props_of<props::ListProps>(node).activate_on_double_click);
    EXPECT_EQ(handler_count(node), 3u);
    settle();
    calls.clear();

    emit(node, ev::Activated { 1 });
    emit(node, ev::Activated { 3 });
    EXPECT_EQ(calls, (std::vector<std::string> { "activate b" })) << "an index past the end calls nothing";

    calls.clear();
    emit(node, ev::Selected { 2 });
    EXPECT_EQ(calls, (std::vector<std::string> { "select c", "selection c", "write " + std::to_string(key_token("c")) }));
    EXPECT_EQ(token_of_calls, (std::vector<std::uint64_t> { key_token("c") }));

    calls.clear();
    emit(node, ev::Selected { 5 });
    EXPECT_EQ(calls, (std::vector<std::string> { "selection", "write 0" }));
    EXPECT_EQ(written, std::nullopt);

    calls.clear();
    emit(node, ev::RowsSelected { { 2, 7, 0 } });
    EXPECT_EQ(calls, (std::vector<std::string> { "selection c a", "write " + std::to_string(key_token("c")) }))
        << "rows past the end are skipped; only the first row is written back";

    calls.clear();
    emit(node, ev::RowsSelected { {} });
    EXPECT_EQ(calls, (std::vector<std::string> { "selection", "write 0" }));

    scope.dispose();
    calls.clear();
    emit(node, ev::Activated { 0 });
    EXPECT_TRUE(calls.empty()) << "events after the build scope went reach nothing";
}

TEST_F(ListTest, FirstVisibleReportsSaturateThroughOneHelper)
{
    auto first = scope.enter([] { return rx::Signal<std::size_t>::create(0); });
    int writes = 0;
    scope.enter([&] { rx::Effect::create([&] { first.track(); ++writes; }); });
    RNode node = build(make().first_visible(first));
    EXPECT_TRUE(driver(node)->reports_viewport);
    struct Case {
        std::string_view name;
        std::string text;
        double value;
        std::optional<std::size_t> row;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { ev::LIST_FIRST_VISIBLE, "", 7.9, 7 },
        { ev::LIST_FIRST_VISIBLE, "anything", -0.0, 0 },
        { "", "zub-list-first-visible", 3, 3 },
        { "other", "zub-list-first-visible", 4, std::nullopt },
        { ev::LIST_FIRST_VISIBLE, "", -1, std::nullopt },
        { ev::LIST_FIRST_VISIBLE, "", std::nan(""), std::nullopt },
        { ev::LIST_FIRST_VISIBLE, "", inf, std::nullopt },
        { ev::LIST_FIRST_VISIBLE, "", 1.8446744073709552e19, std::numeric_limits<std::size_t>::max() },
    };
    for (const Case& c : cases) {
        ev::Custom report { c.text, c.name, c.value };
        EXPECT_EQ(detail::first_visible_row(report), c.row) << c.name << " / " << c.text << " / " << c.value;
    }
    settle();
    writes = 0;
    emit(node, ev::Custom { "", ev::LIST_FIRST_VISIBLE, 7.9 });
    settle();
    emit(node, ev::Custom { "", ev::LIST_FIRST_VISIBLE, 7.2 });
    settle();
    EXPECT_EQ(first.get_untracked(), 7u);
    EXPECT_EQ(writes, 1) << "the same row twice writes the binding once";
}

TEST_F(ListTest, LocalEditsSpareTheReloadWhenTheDataCatchesUp)
{
    std::vector<std::pair<std::size_t, std::size_t>> moves;
    std::vector<std::size_t> deletes;
    RNode node = build(make()
                           .reorderable(Reorder([&](std::size_t from, std::size_t to) { moves.push_back({ from, to }); }))
                           .deletable(Delete([&](std::size_t row) { deletes.push_back(row); }))
                           .stick_to_end());
    auto d = driver(node);
    const std::size_t base = reloads(node);
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToEnd>(node).size(), 0u) << "no scroll to the end at build";

    d->delete_->delete_(1);
    EXPECT_EQ(deletes, (std::vector<std::size_t> { 1 })) << "the event reached the handler";
    EXPECT_EQ(d->count(), 2u) << "the rows are edited at once";
    data.set({ "a", "c" });
    settle();
    EXPECT_EQ(reloads(node), base) << "the native list already shows a, c";

    d->reorder->move(0, 1);
    EXPECT_EQ(moves, (std::vector<std::pair<std::size_t, std::size_t>> { { 0, 1 } }));
    data.set({ "a", "c" }); // the application refused the move
    settle();
    EXPECT_EQ(reloads(node), base + 1);
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToEnd>(node).size(), 0u) << "not after an announced edit";

    data.set({ "a", "c", "d" });
    settle();
    EXPECT_EQ(reloads(node), base + 2) << "nothing is pending any more";
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToEnd>(node).size(), 1u);

    d->delete_->delete_(9);
    d->reorder->move(0, 9);
    EXPECT_EQ(deletes.size() + moves.size(), 2u) << "indices past the end send nothing";
}

TEST_F(ListTest, MoveTargetsAndDeleteGuards)
{
    auto enabled = scope.enter([] { return rx::Signal<bool>::create(true); });
    int guard_calls = 0;
    RNode node = build(make()
                           .reorderable(Reorder([](std::size_t, std::size_t) {})
                                            .guard([&](std::size_t, std::size_t to) {
                                                ++guard_calls;
                                                return to == 2 ? MoveVerdict::deny() : MoveVerdict::redirect(7);
                                            })
                                            .enabled(enabled))
                           .deletable(Delete([](std::size_t) {}).guard([](std::size_t row) { return row != 0; })));
    auto d = driver(node);
    EXPECT_EQ(d->reorder->guard(0, 1), 7) << "a redirect passes unchecked";
    EXPECT_EQ(d->reorder->guard(0, 2), -1);
    enabled.set(false);
    EXPECT_EQ(d->reorder->guard(0, 1), -1);
    EXPECT_EQ(guard_calls, 2) << "a disabled reorder never asks the guard";
    EXPECT_FALSE(d->delete_->can_delete(0));
    EXPECT_TRUE(d->delete_->can_delete(1));
}

TEST_F(ListTest, SwipeOffersAndRunsTheChosenAction)
{
    std::vector<std::string> ran;
    auto label = scope.enter([] { return rx::Signal<std::string>::create("Delete"); });
    RNode node = build(make().swipe_trailing([&, label](std::size_t row) {
        return std::vector<SwipeAction> {
            swipe_action("Pin"),
            swipe_action(label).destructive().action([&ran, row] { ran.push_back("second " + std::to_string(row)); }),
            swipe_action("Flag").tint({ 1, 0, 0, 1 }).symbol(zub_spec::Symbol(43)),
        };
    }));
    auto d = driver(node);
    auto offer = d->swipe->actions(0, zub_spec::SwipeEdge::Trailing);
    ASSERT_EQ(offer.size(), 3u);
    EXPECT_EQ(offer[1].title, "Delete");
    EXPECT_EQ(offer[1].style, 1);
    EXPECT_EQ(offer[2].symbol, 43);
    EXPECT_EQ(offer[0].symbol, 255);
    label.set("Remove");
    EXPECT_EQ(d->swipe->actions(0, zub_spec::SwipeEdge::Trailing)[1].title, "Remove") << "recomputed at every offer";
    EXPECT_TRUE(d->swipe->actions(0, zub_spec::SwipeEdge::Leading).empty());

    d->swipe->perform(2, zub_spec::SwipeEdge::Trailing, 1);
    d->swipe->perform(2, zub_spec::SwipeEdge::Trailing, 3);
    d->swipe->perform(3, zub_spec::SwipeEdge::Trailing, 1);
    d->swipe->perform(2, zub_spec::SwipeEdge::Leading, 1);
    d->swipe->perform(1, zub_spec::SwipeEdge::Trailing, 0);
    EXPECT_EQ(ran, (std::vector<std::string> { "second 2" })) << "the plain action does nothing";
}

TEST_F(ListTest, SectionedListReloadsWhenSectionKeysChange)
{
    auto groups = scope.enter([] { return rx::Signal<std::vector<std::string>>::create({ "x", "x", "y" }); });
    RNode node = build(make()
                           .sections([groups, d = data](const std::string& item) {
                               auto keys = d.get_untracked();
                               auto at = std::find(keys.begin(), keys.end(), item) - keys.begin();
                               return groups.get_untracked().at(static_cast<std::size_t>(at));
                           },
                                     [](const std::string& group) {
                                         return zub_core::build::PieceFn([group](BuildCx& cx) {
                                             return cx.leaf("zub.label", props::LabelProps { .text = group }, {});
                                         });
                                     })
                           .deletable(Delete([](std::size_t) {})));
    EXPECT_TRUE(props_of<props::ListProps>(node).section_headers);
    auto d = driver(node);
    ASSERT_TRUE(d->sections);
    EXPECT_EQ(d->sections->section_key(0), key_token("x"));
    EXPECT_EQ(d->sections->section_key(2), key_token("y"));
    EXPECT_EQ(d->sections->section_key(3), 0u);
    ASSERT_TRUE(d->delete_) << "the delete driver stays with sections";

    const std::size_t base = reloads(node);
    d->delete_->delete_(0);
    EXPECT_EQ(d->sections->section_key(0), key_token("x")) << "section keys follow the edit";
    // The data catches up with the tokens, but the remaining rows changed sections.
    groups.set({ "y", "z" });
    data.set({ "b", "c" });
    settle();
    EXPECT_EQ(reloads(node), base + 1) << "changed section keys reload, or headers would be stale";

    d->delete_->delete_(0);
    groups.set({ "z" });
    data.set({ "c" });
    settle();
    EXPECT_EQ(reloads(node), base + 1) << "matching tokens and section keys spare the reload";
}

TEST_F(ListTest, SelectionBindingScrollsOnlyForTheApplicationsOwnChoice)
{
    auto selected = scope.enter([] { return rx::Signal<std::optional<std::uint64_t>>::create(key_token("c")); });
    ListSelection<std::string> selection {
        [selected] { return selected.get(); },
        [selected](std::optional<std::uint64_t> t) { selected.set(t); },
        [](const std::string& k) { return key_token(k); },
    };
    RNode node = build(make().selection(selection));
    settle();
    using Select = props::ListPatch::Select;
    using Scroll = props::ListPatch::ScrollToRow;
    ASSERT_EQ(list_patches<Select>(node).size(), 1u);
    EXPECT_EQ(list_patches<Select>(node).back().rows, (std::vector<std::size_t> { 2 })) << "the selection at build";
    EXPECT_TRUE(list_patches<Scroll>(node).empty()) << "without scrolling";

    emit(node, ev::Selected { 1 });
    settle();
    EXPECT_EQ(list_patches<Select>(node).back().rows, (std::vector<std::size_t> { 1 }));
    EXPECT_TRUE(list_patches<Scroll>(node).empty()) << "the user's own choice echoes without a scroll";

    selected.set(key_token("a"));
    settle();
    EXPECT_EQ(list_patches<Select>(node).back().rows, (std::vector<std::size_t> { 0 }));
    ASSERT_EQ(list_patches<Scroll>(node).size(), 1u) << "the application's choice is scrolled into view";

    selected.set(key_token("z"));
    settle();
    EXPECT_TRUE(list_patches<Select>(node).back().rows.empty()) << "a token not in the rows clears the selection";
    data.set({ "a", "b", "c", "z" });
    settle();
    EXPECT_EQ(list_patches<Select>(node).back().rows, (std::vector<std::size_t> { 3 }));
    EXPECT_EQ(list_patches<Scroll>(node).size(), 2u) << "scrolled once the row came";

    selected.set(std::nullopt);
    settle();
    EXPECT_TRUE(list_patches<Select>(node).back().rows.empty());
    EXPECT_EQ(list_patches<Scroll>(node).size(), 2u);
}

TEST_F(ListTest, SelectedRowsAndViewWatchers)
{
    auto rows = scope.enter([] { return rx::Signal<std::vector<std::size_t>>::create({ 1, 2 }); });
    auto target = scope.enter([] { return rx::Signal<std::optional<std::size_t>>::create(2); });
    auto editing = scope.enter([] { return rx::Signal<bool>::create(false); });
    int editing_reads = 0;
    auto to_end = scope.enter([] { return rx::Trigger::create(); });
    RNode node = build(make()
                           .selected_rows([rows] { return rows.get(); })
                           .scroll_to_row(target)
                           .editing([editing, &editing_reads] {
                               ++editing_reads;
                               return editing.get();
                           })
                           .scroll_to_end(to_end)
                           .multi_select());
    EXPECT_FALSE(props_of<props::ListProps>(node).selectable) << "selected rows alone do not make a list selectable";
    EXPECT_TRUE(props_of<props::ListProps>(node).multiple);
    using Select = props::ListPatch::Select;
    EXPECT_TRUE(list_patches<Select>(node).empty()) << "posted, not applied inside the build";
    settle();
    ASSERT_EQ(list_patches<Select>(node).size(), 1u);
    EXPECT_EQ(list_patches<Select>(node)[0].rows, (std::vector<std::size_t> { 1, 2 }));
    rows.set({ 1, 2 });
    settle();
    EXPECT_EQ(list_patches<Select>(node).size(), 1u) << "equal rows post nothing";
    rows.set({ 2, 1 });
    settle();
    EXPECT_EQ(list_patches<Select>(node).size(), 2u);

    EXPECT_TRUE(list_patches<props::ListPatch::ScrollToRow>(node).empty()) << "no scroll at build";
    target.set(2);
    settle();
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToRow>(node).size(), 1u);
    target.set(std::nullopt);
    settle();
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToRow>(node).size(), 1u);

    to_end.notify();
    settle();
    to_end.notify();
    to_end.notify();
    settle();
    EXPECT_EQ(list_patches<props::ListPatch::ScrollToEnd>(node).size(), 2u);

    EXPECT_EQ(editing_reads, 2) << "read untracked for the build, then by the editing watcher";
    editing.set(true);
    settle();
    EXPECT_EQ(editing_reads, 3) << "the watcher follows the editing value";
}
