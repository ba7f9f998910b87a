#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <zub_async/oneshot.hpp>

#include "support.hpp"

using namespace zub_async;
using test_support::counting_waker;
using test_support::WakeCounter;

namespace {

struct Destructions {
    std::shared_ptr<int> count;
    explicit Destructions(std::shared_ptr<int> c) : count(std::move(c)) {}
    Destructions(Destructions&& o) noexcept : count(std::move(o.count)) {}
    Destructions& operator=(Destructions&&) = default;
    ~Destructions()
    {
        if (count)
            ++*count;
    }
};

} // namespace

TEST(Oneshot, AValueSentBeforeThePollIsReturnedAndNoWakerIsStored)
{
    auto [tx, rx] = oneshot<int>();
    std::move(tx).send(5);
    WakeCounter counter;
    Waker waker = counting_waker(counter);
    Context cx(waker);
    auto answer = rx.poll(cx);
    ASSERT_TRUE(answer.is_ready());
    EXPECT_EQ(answer.take().value(), 5);
    EXPECT_EQ(counter.clones, 0);
    auto again = rx.poll(cx);
    ASSERT_TRUE(again.is_ready());
    EXPECT_TRUE(again.take().is_error()) << "a second poll after the value was taken yields Dropped";
}

TEST(Oneshot, OnlyTheLatestWakerIsWokenOnce)
{
    auto [tx, rx] = oneshot<int>();
    WakeCounter first, second;
    Waker w1 = counting_waker(first), w2 = counting_waker(second);
    Context c1(w1), c2(w2);
    EXPECT_TRUE(rx.poll(c1).is_pending());
    EXPECT_TRUE(rx.poll(c2).is_pending());
    EXPECT_EQ(first.drops, 1) << "the replaced waker was dropped";
    std::move(tx).send(9);
    EXPECT_EQ(first.wakes, 0);
    EXPECT_EQ(second.wakes, 1);
    auto answer = rx.poll(c2);
    ASSERT_TRUE(answer.is_ready());
    EXPECT_EQ(answer.take().value(), 9);
}

TEST(Oneshot, AnAbandonedSenderGivesDropped)
{
    struct Case {
        const char* what;
        bool poll_first;
    } cases[] = { { "after a pending poll", true }, { "before any poll", false } };
    for (const auto& c : cases) {
        auto [tx, rx] = oneshot<int>();
        WakeCounter counter;
        Waker waker = counting_waker(counter);
        Context cx(waker);
        if (c.poll_first) {
            EXPECT_TRUE(rx.poll(cx).is_pending());
        }
        { auto gone = std::move(tx); }
        EXPECT_EQ(counter.wakes, c.poll_first ? 1 : 0) << c.what;
        auto answer = rx.poll(cx);
        ASSERT_TRUE(answer.is_ready()) << c.what;
        auto result = answer.take();
        ASSERT_TRUE(result.is_error()) << c.what;
        EXPECT_EQ(fmt::format("{}", result.error()), "the completion was dropped before it delivered");
        EXPECT_EQ(counter.clones, c.poll_first ? 1 : 0) << c.what;
    }
}

TEST(Oneshot, AGoneReceiverLeavesTheSendHarmless)
{
    auto destroyed = std::make_shared<int>(0);
    WakeCounter counter;
    {
        auto [tx, rx] = oneshot<Destructions>();
        { auto gone = std::move(rx); }
        std::move(tx).send(Destructions(destroyed));
        EXPECT_EQ(counter.wakes, 0);
    }
    EXPECT_GE(*destroyed, 1) << "the value is destroyed before the send returns";

    auto [tx, rx] = oneshot<int>();
    Waker waker = counting_waker(counter);
    Context cx(waker);
    EXPECT_TRUE(rx.poll(cx).is_pending());
    { auto gone = std::move(rx); }
    std::move(tx).send(1);
    EXPECT_EQ(counter.wakes, 1) << "the waker stored by the gone receiver is still woken";
}

TEST(Oneshot, SendFromAnotherThreadWakesThePoller)
{
    for (int i = 0; i < 50; ++i) {
        auto [tx, rx] = oneshot<int>();
        WakeCounter counter;
        Waker waker = counting_waker(counter);
        Context cx(waker);
        bool pending_first = rx.poll(cx).is_pending();
        std::thread t([tx = std::move(tx), i]() mutable { std::move(tx).send(i); });
        t.join();
        EXPECT_EQ(counter.wakes, pending_first ? 1 : 0);
        auto answer = rx.poll(cx);
        ASSERT_TRUE(answer.is_ready());
        EXPECT_EQ(answer.take().value(), i);
    }
}
