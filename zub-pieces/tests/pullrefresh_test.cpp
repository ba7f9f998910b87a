// Pull to refresh: one refresh at a time, started by the toolkit's reports
// or by the application, ended by the application.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/pullrefresh/pullrefresh.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::pullrefresh;
namespace ev = zub_spec::events;
using zub_spec::Support;

namespace {

class PullRefresh : public PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        node = build(zub_pieces::leaves::label("list"));
        callback = OnRefresh([this] { ++started; });
    }
    zub_reactive::Signal<bool> refreshing =
        zub_reactive::Scope::root().enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode node;
    int started = 0;
    OnRefresh callback;
};

} // namespace

TEST_F(PullRefresh, TwoPullsStartOneRefreshUntilItIsCleared)
{
    scope.enter([&] { wire(node, refreshing, callback); });
    emit(node, ev::Custom { "", ev::PULL_REFRESH_BEGIN, 0 });
    emit(node, ev::Custom { "", ev::PULL_REFRESH_BEGIN, 0 });
    settle();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(refreshing.get_untracked());
    refreshing.set(false);
    settle();
    emit(node, ev::Custom { "any text at all", ev::LIST_FIRST_VISIBLE, 0 });
    settle();
    EXPECT_EQ(started, 2) << "after the application cleared it, the next report starts it again";
}

TEST_F(PullRefresh, TheNativeControlTogglesStartAndEnd)
{
    scope.enter([&] { wire(node, refreshing, callback); });
    emit(node, ev::Toggled { true });
    settle();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(refreshing.get_untracked());
    emit(node, ev::Toggled { false });
    settle();
    EXPECT_FALSE(refreshing.get_untracked()) << "dismissed";
    EXPECT_EQ(started, 1) << "ending calls nothing";
    emit(node, ev::Tap { 1, 1 });
    settle();
    EXPECT_EQ(started, 1) << "other events are ignored";
}

TEST_F(PullRefresh, BeginWhileRefreshingDoesNothing)
{
    begin(refreshing, callback);
    EXPECT_EQ(started, 1);
    begin(refreshing, callback);
    EXPECT_EQ(started, 1);
    refreshing.set(false);
    begin(refreshing, std::nullopt);
    EXPECT_TRUE(refreshing.get_untracked()) << "without a callback it still marks the refresh";
}

TEST_F(PullRefresh, TheHandlerEndsWithItsScope)
{
    zub_reactive::Scope owner = scope.create_child();
    owner.enter([&] { wire(node, refreshing, callback); });
    owner.dispose();
    emit(node, ev::Toggled { true });
    settle();
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(refreshing.get_untracked());
}

TEST_F(PullRefresh, TheToolkitWatchesForTheGestureOnlyWhereItCan)
{
    for (Support gesture : { Support::Emulated, Support::Unsupported }) {
        SCOPED_TRACE(static_cast<int>(gesture));
        kit->set_capability(zub_spec::Cap::PullRefreshGesture, gesture);
        kit->clear_calls();
        scope.enter([&] { wire(node, refreshing, callback); });
        EXPECT_EQ(kit->count("attach_refresh"), gesture == Support::Unsupported ? 0u : 1u);
    }
}
