// Windows shown as covers over the primary window: how they are presented,
// laid out, dismissed, revived and torn down.

#include <gtest/gtest.h>

#include <zub_core/ambient/ambient.hpp>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
namespace windows = zub_core::windows;
namespace props = zub_spec::props;
using windows::WindowKind;

// Counts the passes that place the cover's content.
class CountingLayout final : public zub_core::layout::Layout {
public:
    explicit CountingLayout(std::shared_ptr<int> places) : m_places(std::move(places)) {}
    zub_geometry::Size measure(zub_core::layout::LayoutOps&, const std::vector<RNode>&,
                               zub_core::layout::Proposal proposal) const override
    {
        return { proposal.width.value_or(0), proposal.height.value_or(0) };
    }
    void place(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_geometry::Rect) const override { ++*m_places; }

private:
    std::shared_ptr<int> m_places;
};

class CoverWindows : public WindowsFixture {
protected:
    void TearDown() override
    {
        windows::reset_windows();
        WindowsFixture::TearDown();
    }

    WindowHandle cover(WindowKind kind, std::optional<std::string> key = std::nullopt)
    {
        return windows::open_as_cover(std::move(key), kind, zub_reactive::Scope::root().create_child(), [this] {
            ++builds;
            return label_piece("covered");
        });
    }

    MockView& view_of(const WindowHandle& window) { return window_view(window.root()); }

    bool sheet_of(const WindowHandle& window)
    {
        const auto* p = std::any_cast<props::CoverProps>(&view_of(window).props);
        return p && p->sheet;
    }

    // The presentation patches the cover node received, as "present" and "dismiss".
    std::vector<std::string> patches_of(const WindowHandle& window)
    {
        std::vector<std::string> out;
        for (const auto& patch : view_of(window).patches_as<props::CoverPatch>())
            out.push_back(std::holds_alternative<props::CoverPatch::Dismiss>(patch.value) ? "dismiss" : "present");
        return out;
    }

    int builds = 0;
};

TEST_F(CoverWindows, ACoverIsASheetOnlyForAWideWindowAndANativeSheet)
{
    struct Case {
        const char* name;
        WindowKind kind;
        double width; // of the primary window; 0 = no size class known
        zub_spec::Support sheets;
        bool sheet;
    };
    const Case cases[] = {
        { "auxiliary over a wide window", WindowKind::Auxiliary, 800, zub_spec::Support::Native, true },
        { "primary kind", WindowKind::Primary, 800, zub_spec::Support::Native, false },
        { "narrow window", WindowKind::Auxiliary, 500, zub_spec::Support::Native, false },
        { "no size class", WindowKind::Auxiliary, 0, zub_spec::Support::Native, false },
        { "sheets emulated", WindowKind::Auxiliary, 800, zub_spec::Support::Emulated, false },
        { "sheets unsupported", WindowKind::Auxiliary, 800, zub_spec::Support::Unsupported, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.width > 0)
            zub_core::ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(c.width, 600));
        else
            zub_core::ambient::forget_window(root);
        kit->set_capability(zub_spec::Cap::CoverSheet, c.sheets);
        WindowHandle window = cover(c.kind);
        ASSERT_TRUE(window.is_open());
        EXPECT_EQ(view_of(window).kind, "zub.cover");
        EXPECT_EQ(sheet_of(window), c.sheet);
        EXPECT_EQ(patches_of(window), (std::vector<std::string> { "present" }));
        windows::teardown(window.root());
    }
}

TEST_F(CoverWindows, ACoverIsARegisteredWindowBuiltOnceUnderThePrimaryWindow)
{
    WindowHandle window = cover(WindowKind::Auxiliary, "zub.sheet");
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(windows::window_by_key("zub.sheet"), window);
    EXPECT_EQ(windows::window_kind_of(window.root()), WindowKind::Auxiliary);
    EXPECT_EQ(windows::open_window_count(), 2u);
    EXPECT_FALSE(window.is_native());
    MockView& cover_view = view_of(window);
    ASSERT_NE(cover_view.parent, nullptr);
    EXPECT_EQ(cover_view.parent, &window_view(root)) << "the cover sits on the primary window";
    ASSERT_EQ(cover_view.children.size(), 1u) << "the content is built under the cover node";
    EXPECT_EQ(MockToolkit::view(cover_view.children[0]).kind, "zub.label");
}

TEST_F(CoverWindows, OnlyANewSizeLaysTheCoverOut)
{
    auto places = std::make_shared<int>(0);
    WindowHandle window = windows::open_as_cover(std::nullopt, WindowKind::Auxiliary, zub_reactive::Scope::root().create_child(),
                                                 [places] {
                                                     return zub_core::build::PieceFn([places](zub_core::build::BuildCx& cx) {
                                                         return cx.layout_only(std::make_shared<CountingLayout>(places), {}, false);
                                                     });
                                                 });
    auto frame = [&] {
        return zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_frame(window.root()); });
    };
    emit(window.root(), zub_spec::events::Resized { 420, 300 });
    ASSERT_TRUE(frame().has_value());
    EXPECT_EQ(frame()->width, 420);
    EXPECT_EQ(frame()->height, 300);
    int after_first = *places;
    EXPECT_GT(after_first, 0);
    emit(window.root(), zub_spec::events::Resized { 420, 300 });
    EXPECT_EQ(*places, after_first) << "the same size lays nothing out again";
    emit(window.root(), zub_spec::events::Resized { 500, 320 });
    EXPECT_EQ(frame()->width, 500);
    EXPECT_GT(*places, after_first);
}

TEST_F(CoverWindows, ClosingSendsOneDismissAndTheBackendsReportTearsTheCoverDown)
{
    WindowHandle window = cover(WindowKind::Auxiliary, "zub.sheet");
    int closed = 0;
    window.on_close([&] { ++closed; });
    RNode node = window.root();
    window.close();
    window.close();
    emit(node, zub_spec::events::Back {});
    EXPECT_EQ(patches_of(window), (std::vector<std::string> { "present", "dismiss" }))
        << "a second close and a back while dismissing send nothing";
    EXPECT_TRUE(window.is_open()) << "the cover stays until the backend reports it gone";

    MockView* primary = &window_view(root);
    emit(node, zub_spec::events::CoverDismissed {});
    EXPECT_TRUE(window.is_open()) << "the teardown waits for the next main-thread turn";
    platform.run_posted();
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(windows::window_by_key("zub.sheet").has_value());
    EXPECT_TRUE(primary->children.empty()) << "the cover node is gone";
    EXPECT_EQ(windows::open_window_count(), 1u) << "the primary window stays";
}

TEST_F(CoverWindows, ABackEventDismissesAndAReportNobodyAskedForIsIgnored)
{
    WindowHandle window = cover(WindowKind::Auxiliary);
    emit(window.root(), zub_spec::events::CoverDismissed {});
    platform.run_posted();
    EXPECT_TRUE(window.is_open()) << "the service did not start this dismissal";

    emit(window.root(), zub_spec::events::Back {});
    emit(window.root(), zub_spec::events::Back {});
    EXPECT_EQ(patches_of(window), (std::vector<std::string> { "present", "dismiss" }));
    emit(window.root(), zub_spec::events::CoverDismissed {});
    platform.run_posted();
    EXPECT_FALSE(window.is_open());
}

TEST_F(CoverWindows, AskingForADismissingCoverAgainRevivesIt)
{
    WindowHandle window = cover(WindowKind::Auxiliary, "zub.sheet");
    windows::revive_if_dismissing(window.root());
    EXPECT_EQ(patches_of(window), (std::vector<std::string> { "present" })) << "a shown cover is left alone";

    window.close();
    zub_spec::WindowOptions options;
    options.key = "zub.sheet";
    auto again = windows::open_window(options, [] { return label_piece("second"); });
    EXPECT_EQ(again, window) << "the keyed request finds the cover";
    EXPECT_EQ(patches_of(window), (std::vector<std::string> { "present", "dismiss", "present" }));
    EXPECT_EQ(builds, 1);
    emit(window.root(), zub_spec::events::CoverDismissed {});
    platform.run_posted();
    EXPECT_TRUE(window.is_open()) << "the revived cover no longer waits for its dismissal";

    window.close();
    EXPECT_EQ(patches_of(window).back(), "dismiss") << "it can be dismissed again";
}

} // namespace
