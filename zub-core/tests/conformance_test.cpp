// Conformance cases and their per-thread state: names derived from the
// declaring function, registration once, the active case and its host, page
// panics, the recorders the tree consults, and the driver's operations as
// they reach a backend.

#include <gtest/gtest.h>

#include <thread>

#include <zub_core/conformance/conformance.hpp>
#include <zub_core/tree/a11y.hpp>

#include "tree_support.hpp"

namespace cf = zub_core::conformance;
namespace dop = zub_core::conformance::drive_ops;

namespace {

// Each test runs on a thread of its own, so that the per-thread state starts empty.
template <class F>
void on_fresh_thread(F&& f)
{
    std::thread t(std::forward<F>(f));
    t.join();
}

cf::Case plain() { return cf::Case {}; }
cf::Case other() { return cf::Case {}.as_headless(); }

TEST(ConformanceCases, TheNameIsTheLastSegmentTrimmedWithDashes)
{
    EXPECT_EQ((cf::TestFn { "a::b::open_new_tab ", &plain }).name(), "open-new-tab");
    EXPECT_EQ((cf::TestFn { "single", &plain }).name(), "single");
    EXPECT_EQ((cf::TestFn { "zub_pieces::tests::search_field", &plain }).make_case().name, "search-field");
}

TEST(ConformanceCases, RegisteredCasesSortByNameAndRegisterOnce)
{
    on_fresh_thread([] {
        EXPECT_TRUE(cf::cases().empty());
        EXPECT_TRUE(cf::compiled_tests().empty());
        cf::register_test({ "t::b", &plain });
        cf::register_test({ "t::a", &other });
        cf::register_test({ "t::b", &plain }); // the same function again
        auto all = cf::cases();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].name, "a");
        EXPECT_EQ(all[1].name, "b");
        EXPECT_TRUE(all[0].headless);
        EXPECT_EQ(cf::tests().size(), 2u);
        EXPECT_FALSE(cf::case_named("t::a")); // the derived name, not the path
        ASSERT_TRUE(cf::case_named("a"));
        EXPECT_FALSE(cf::case_named("c"));
        EXPECT_TRUE(cf::registry::validate_registry().is_ok());
    });
}

TEST(ConformanceCases, TheBuilderKeepsOrderAndTags)
{
    cf::Case c = cf::Case {}
                     .proves("search_field")
                     .proves_cap(zub_spec::Cap::SearchField)
                     .proves_duty("focus")
                     .proves_modifier("padding")
                     .requires_cap(zub_spec::Cap::Tree)
                     .requires_support("Printing", [] { return zub_spec::Support::Native; })
                     .requires_support("Scanning", [] { return zub_spec::Support::Unsupported; })
                     .shot("start")
                     .with_timeout(2.5);
    EXPECT_EQ(c.proofs, (std::vector<std::string> { "kind:search_field", "cap:SearchField", "duty:focus", "modifier:padding" }));
    EXPECT_EQ(c.required, (std::vector<zub_spec::Cap> { zub_spec::Cap::Tree }));
    EXPECT_EQ(c.shots, (std::vector<std::string> { "start" }));
    EXPECT_EQ(c.timeout_secs, 2.5);
    EXPECT_EQ(c.missing_support(), "Scanning");
    EXPECT_FALSE(c.build_page());
    // A case without a body succeeds at once.
    auto body = c.run_body(cf::Drive(nullptr));
    EXPECT_TRUE(zub_async::block_on(body).is_ok());
}

TEST(ConformanceCases, TheActiveCaseTheHostAndPagePanics)
{
    on_fresh_thread([] {
        cf::Case c = cf::Case {};
        c.name = "shown";
        EXPECT_FALSE(cf::set_active(c)); // no host, stored all the same
        ASSERT_TRUE(cf::active());
        EXPECT_EQ(cf::active()->name, "shown");

        std::vector<std::optional<std::string>> rendered;
        cf::set_host([&] { rendered.push_back(cf::active() ? std::optional(cf::active()->name) : std::nullopt); });
        cf::note_page_panic("the page broke");
        EXPECT_TRUE(cf::set_active(c));
        EXPECT_FALSE(cf::take_page_panic()); // a new case clears what the last one left
        cf::note_page_panic("again");
        EXPECT_EQ(cf::take_page_panic(), "again");
        EXPECT_FALSE(cf::take_page_panic());
        cf::clear_active();
        EXPECT_EQ(rendered, (std::vector<std::optional<std::string>> { "shown", std::nullopt }));
        EXPECT_EQ(cf::panic_message(std::make_exception_ptr(42)), "a panic with no message");
        EXPECT_EQ(cf::panic_message(std::make_exception_ptr(std::string("text"))), "text");
    });
}

class ConformanceRecorders : public tree_support::TreeFixture {};

TEST_F(ConformanceRecorders, OpenedAddressesAndAnnouncementsWhileRecording)
{
    zub_core::tree::open_url("https://before.example/");
    EXPECT_TRUE(cf::opened_urls().empty());
    EXPECT_FALSE(cf::intercept_open_url("https://direct.example/"));
    cf::set_intercepting_urls(true);
    zub_core::tree::open_url("https://a.example/");
    zub_core::tree::open_url("https://b.example/");
    zub_core::tree::announce("Page loaded");
    EXPECT_EQ(cf::opened_urls(), (std::vector<std::string> { "https://a.example/", "https://b.example/" }));
    EXPECT_EQ(cf::announcements(), (std::vector<std::string> { "Page loaded" }));
    // While recording, the toolkit is not asked to open the address.
    EXPECT_EQ(kit->opened_urls(), (std::vector<std::string> { "https://before.example/" }));
    cf::set_intercepting_urls(false);
    cf::set_intercepting_urls(true);
    EXPECT_TRUE(cf::opened_urls().empty());
    cf::set_intercepting_urls(false);
}

// A backend that keeps what reached it.
class Recorded final : public cf::DriveBackend {
public:
    std::vector<cf::DriveOp> ops;
    cf::DriveFuture run(cf::DriveOp op) override
    {
        ops.push_back(std::move(op));
        return cf::Drive::check(true, {});
    }
};

TEST(ConformanceDrive, OperationsReachTheBackendAsTheirOps)
{
    auto backend = std::make_shared<Recorded>();
    cf::Drive drive(backend);
    (void)zub_async::block_on(drive.assert_size("box", 100, 40));
    (void)zub_async::block_on(drive.assert_enabled("save", false));
    (void)zub_async::block_on(drive.swipe_row("rows", 2, true, 1));
    (void)zub_async::block_on(drive.key(std::nullopt, "Escape"));
    ASSERT_EQ(backend->ops.size(), 4u);
    cf::FrameExpect frame;
    frame.width = 100;
    frame.height = 40;
    EXPECT_EQ(backend->ops[0], cf::DriveOp(dop::AssertFrame { "box", frame }));
    cf::NativeExpect native;
    native.enabled = false;
    EXPECT_EQ(backend->ops[1], cf::DriveOp(dop::AssertNative { "save", native }));
    EXPECT_EQ(backend->ops[2], cf::DriveOp(dop::SwipeRow { "rows", 2, true, 1 }));
    EXPECT_EQ(backend->ops[3], cf::DriveOp(dop::Key { "Escape", std::nullopt }));

    auto failed = zub_async::block_on(cf::Drive::check(false, "not there"));
    ASSERT_TRUE(failed.is_error());
    EXPECT_EQ(failed.error().message, "not there");
    EXPECT_EQ(backend->ops.size(), 4u);
}

} // namespace
