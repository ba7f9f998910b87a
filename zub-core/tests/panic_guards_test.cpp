#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/tree/panic_guards.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace {
int g_observed = 0;
void observe() { ++g_observed; }
} // namespace

TEST(PanicGuards, PostedJobPanicIsContainedLoggedAndObserved)
{
    zub_core::set_contained_panic_observer(&observe);
    std::vector<std::string> warnings;
    zub_base::log::Observer log([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn && r.target == "zub_core")
            warnings.emplace_back(r.message);
    });
    const std::string prefix = "a posted main-thread task panicked and was contained — the app continues, but "
                               "reactive/UI state may be inconsistent until the next interaction. Cause: ";

    int ran = 0;
    zub_core::contain_posted_panic([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(warnings.empty());

    zub_core::contain_posted_panic([] { zub_base::panic("row 7 is gone"); });
    zub_core::contain_posted_panic([] { throw 3.5; });
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], prefix + "row 7 is gone");
    EXPECT_EQ(warnings[1], prefix + "unknown panic");
    EXPECT_EQ(g_observed, 2);
}

TEST(PanicGuards, ReactiveRuntimeWorksAfterAPanicInsideABatch)
{
    auto count = zub_reactive::Signal<int>::create(0);
    int seen = -1;
    zub_reactive::Effect::create([&] { seen = count.get(); });
    zub_core::contain_posted_panic([&] {
        zub_reactive::batch([&] {
            count.set(1);
            zub_base::panic("mid-batch");
        });
    });
    count.set(2);
    zub_reactive::flush_sync();
    EXPECT_EQ(seen, 2);
}
