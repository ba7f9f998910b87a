#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

#include <zub_base/testing/fresh_thread.hpp>

using namespace zub_core::ambient;
using zub_base::testing::on_fresh_thread;
using zub_base::testing::ScopedEnv;
using zub_spec::HeightClass;
using zub_spec::WidthClass;

namespace {

constexpr RNode ROOT { 0, 1 };
constexpr RNode SECOND { 4, 1 };

// Stands in for the thread's tree: its root, whether it is borrowed, the
// layouts run through it and the window the toolbar service is building.
struct FakeTree {
    bool installed = true;
    bool borrowed = false;
    int layouts = 0;
    std::optional<RNode> building;

    void install()
    {
        install_seams({
            [this]() -> std::optional<RNode> { return installed ? std::optional(ROOT) : std::nullopt; },
            [this]() -> std::optional<RNode> { return installed && !borrowed ? std::optional(ROOT) : std::nullopt; },
            [this] { ++layouts; },
            [this] { return building; },
        });
    }
};

SizeClass classes(WidthClass width, HeightClass height) { return { width, height }; }

} // namespace

TEST(SizeClasses, EachThresholdBelongsToTheHigherClass)
{
    struct Case {
        double width, height;
        WidthClass want_width;
        HeightClass want_height;
    };
    const Case cases[] = {
        { 0, 0, WidthClass::Compact, HeightClass::Compact },
        { 599.99, 479.99, WidthClass::Compact, HeightClass::Compact },
        { 600, 480, WidthClass::Medium, HeightClass::Medium },
        { 839.99, 899.99, WidthClass::Medium, HeightClass::Medium },
        { 840, 900, WidthClass::Expanded, HeightClass::Expanded },
        { 1199.99, 5000, WidthClass::Expanded, HeightClass::Expanded },
        { 1200, 600, WidthClass::Large, HeightClass::Medium },
        { 1599.99, 600, WidthClass::Large, HeightClass::Medium },
        { 1600, 600, WidthClass::ExtraLarge, HeightClass::Medium },
    };
    on_fresh_thread([&] {
        FakeTree tree;
        tree.install();
        for (const Case& c : cases)
            EXPECT_EQ(resized_size_class(SECOND, c.width, c.height), classes(c.want_width, c.want_height))
                << c.width << " x " << c.height;
    });
}

TEST(SizeClasses, KeyboardOverlapCountsOnlyForItsExactWindowSize)
{
    const auto none = zub_spec::NodeId::none();
    struct Case {
        RNode window;
        bool borrowed;
        double width, height;
        HeightClass want;
        const char* why;
    };
    const Case cases[] = {
        { ROOT, false, 1000, 470, HeightClass::Medium, "470 plus the overlap of 20 reaches 480" },
        { ROOT, false, 1000, 471, HeightClass::Compact, "another size: the overlap does not apply" },
        { ROOT, true, 1000, 470, HeightClass::Compact, "a borrowed tree: the root counts as not primary" },
        { SECOND, false, 1000, 470, HeightClass::Compact, "an overlap that names no window is the primary's" },
        { SECOND, false, 700, 400, HeightClass::Medium, "the second window's own overlap of 100" },
        { ROOT, false, 700, 400, HeightClass::Compact, "not the primary's" },
    };
    on_fresh_thread([&] {
        FakeTree tree;
        tree.install();
        note_keyboard_overlap(none, 1000, 470, 20);
        note_keyboard_overlap(SECOND.id(), 700, 400, 100);
        for (const Case& c : cases) {
            tree.borrowed = c.borrowed;
            EXPECT_EQ(resized_size_class(c.window, c.width, c.height).height, c.want) << c.why;
        }
        tree.borrowed = false;
        note_keyboard_overlap(none, 1000, 470, 0);
        EXPECT_EQ(resized_size_class(ROOT, 1000, 470).height, HeightClass::Compact)
            << "a report of no overlap removes the window's entry";
        EXPECT_EQ(resized_size_class(SECOND, 700, 400).height, HeightClass::Medium) << "other windows keep theirs";
    });
}

TEST(WindowAmbient, AChangedClassNotifiesOnceAndAnEqualOneNot)
{
    on_fresh_thread([] {
        FakeTree tree;
        tree.install();
        int runs = 0;
        std::optional<SizeClass> seen;
        zub_reactive::Effect::create([&] {
            ++runs;
            seen = size_class();
        });
        EXPECT_EQ(seen, std::nullopt) << "none until the first report";

        set_window_size_class(ROOT, resized_size_class(ROOT, 839, 600));
        zub_reactive::flush_sync();
        EXPECT_EQ(seen, classes(WidthClass::Medium, HeightClass::Medium));
        EXPECT_EQ(tree.layouts, 1);

        set_window_size_class(ROOT, resized_size_class(ROOT, 840, 600));
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 3);
        EXPECT_EQ(seen, classes(WidthClass::Expanded, HeightClass::Medium));
        EXPECT_EQ(tree.layouts, 2);

        set_window_size_class(ROOT, resized_size_class(ROOT, 845, 600));
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 3) << "the same class again changes nothing";
        EXPECT_EQ(tree.layouts, 2) << "and lays nothing out";
    });
}

TEST(WindowAmbient, AnOverrideHoldsUntilTheReportedClassIsRestored)
{
    on_fresh_thread([] {
        FakeTree tree;
        tree.install();
        const SizeClass wide = classes(WidthClass::Large, HeightClass::Medium);
        const SizeClass forced = classes(WidthClass::Compact, HeightClass::Medium);
        set_size_class(wide);
        override_size_class(forced);
        EXPECT_EQ(window_size_class_untracked(ROOT), forced);
        int layouts = tree.layouts;

        set_size_class(classes(WidthClass::ExtraLarge, HeightClass::Expanded));
        EXPECT_EQ(window_size_class_untracked(ROOT), forced) << "reports only update what was reported";
        EXPECT_EQ(tree.layouts, layouts);

        restore_reported_size_class();
        EXPECT_EQ(window_size_class_untracked(ROOT), classes(WidthClass::ExtraLarge, HeightClass::Expanded));
        EXPECT_EQ(tree.layouts, layouts + 1);
        set_size_class(wide);
        EXPECT_EQ(window_size_class_untracked(ROOT), wide) << "reports are in force again";
    });
}

TEST(WindowAmbient, ReadersFollowTheWindowBeingBuiltElseThePrimary)
{
    on_fresh_thread([] {
        FakeTree tree;
        tree.install();
        set_window_size_class(SECOND, classes(WidthClass::Medium, HeightClass::Compact));
        set_window_safe_area(SECOND, { 12, 0, 0, 0 });
        EXPECT_EQ(size_class(), std::nullopt) << "the primary has no report yet";
        EXPECT_EQ(safe_area(), Insets {});
        tree.building = SECOND;
        EXPECT_EQ(size_class(), classes(WidthClass::Medium, HeightClass::Compact));
        EXPECT_EQ(safe_area().top, 12);
    });
}

TEST(WindowAmbient, SafeAreaStartsFromTheEnvironment)
{
    struct Case {
        const char* value;
        double want_top;
    };
    const Case cases[] = {
        { nullptr, 0 }, { "28", 28 },    { "-3.5", -3.5 }, { "+2", 2 },   { "1e1", 10 }, { "0.25", 0.25 },
        { "", 0 },      { " 28", 0 },    { "28 ", 0 },     { "28px", 0 }, { "abc", 0 },  { "nan", 0 },
        { "inf", 0 },   { "+-1", 0 },    { "0x10", 0 },    { "\xff", 0 },
    };
    on_fresh_thread([&] {
        for (const Case& c : cases) {
            ScopedEnv env("ZUB_SAFE_AREA_TOP", c.value);
            Insets insets = initial_safe_area();
            std::string shown = c.value ? c.value : "(unset)";
            EXPECT_EQ(insets.top, c.want_top) << shown;
            EXPECT_EQ(insets.left + insets.bottom + insets.right, 0) << shown;
        }
        ScopedEnv env("ZUB_SAFE_AREA_TOP", "28");
        EXPECT_EQ(window_safe_area(SECOND), (Insets { 28, 0, 0, 0 })) << "a new window starts from it";
    });
}

TEST(WindowAmbient, ASeededSafeAreaIsUsedByExactlyOneWindow)
{
    on_fresh_thread([] {
        ScopedEnv env("ZUB_SAFE_AREA_TOP", nullptr);
        seed_safe_area({ 30, 1, 2, 3 });
        EXPECT_EQ(window_safe_area(ROOT), (Insets { 30, 1, 2, 3 }));
        EXPECT_EQ(window_safe_area(SECOND), Insets {});
        EXPECT_EQ(window_safe_area(ROOT), (Insets { 30, 1, 2, 3 })) << "the first window keeps it";
    });
}

TEST(WindowAmbient, ASafeAreaWriteNotifiesOnlyWhenItChanges)
{
    on_fresh_thread([] {
        FakeTree tree;
        tree.install();
        int runs = 0;
        zub_reactive::Effect::create([&] {
            ++runs;
            (void)safe_area();
        });
        set_safe_area({ 28, 0, 0, 0 });
        zub_reactive::flush_sync();
        set_safe_area({ 28, 0, 0, 0 });
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(safe_area().top, 28);
    });
}

TEST(WindowAmbient, AForgottenWindowStartsAfresh)
{
    on_fresh_thread([] {
        FakeTree tree;
        tree.install();
        WidthClass width = WidthClass::Large;
        set_window_size_class(SECOND, classes(width, HeightClass::Medium));
        note_keyboard_overlap(SECOND.id(), 700, 400, 100);
        forget_window(SECOND);
        EXPECT_EQ(window_size_class_untracked(SECOND), std::nullopt);
        EXPECT_EQ(resized_size_class(SECOND, 700, 400).height, HeightClass::Compact) << "its overlap went with it";

        set_window_size_class(ROOT, classes(width, HeightClass::Medium));
        reset_ambient();
        EXPECT_EQ(window_size_class_untracked(ROOT), std::nullopt);
    });
}

namespace {

struct WindowModel {
    int id = 0;
    static WindowModel create() { return {}; }
    static std::optional<WindowModel> focused() { return std::nullopt; }
    static zub_core::build::AnyPiece scoped(ContentFn<WindowModel> content)
    {
        return zub_core::build::AnyPiece(
            zub_core::build::PieceFn([content = std::move(content)](zub_core::build::BuildCx& cx) mutable {
                WindowModel made = create();
                zub_reactive::Scope::current().provide(made);
                return zub_core::build::build(content(made), cx);
            }));
    }
};
static_assert(Ambient<WindowModel>);

// Create and focused without a piece that provides the object are no per-window object.
struct Unscoped {
    static Unscoped create() { return {}; }
    static std::optional<Unscoped> focused() { return std::nullopt; }
};
static_assert(!Ambient<Unscoped>);

} // namespace

TEST(WindowAmbient, EnvironmentAnswersTheNearestProvidedObject)
{
    on_fresh_thread([] {
        EXPECT_FALSE(environment<WindowModel>().has_value());
        zub_reactive::Scope window = zub_reactive::Scope::child();
        window.provide(WindowModel { 7 });
        window.create_child().enter([] {
            std::optional<WindowModel> found = environment<WindowModel>();
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, 7);
        });
    });
}

namespace {

struct ReadsSizeClassLate {
    bool* answered_none;
    ~ReadsSizeClassLate() { *answered_none = !size_class().has_value(); }
};

} // namespace

TEST(WindowAmbientDeathTest, WithoutATreeThePrimaryWindowCannotBeNamed)
{
    on_fresh_thread([] { EXPECT_EQ(size_class(), std::nullopt); });
    EXPECT_DEATH(on_fresh_thread([] { (void)primary_root(); }), "zub: no tree installed on this thread");
    EXPECT_DEATH(on_fresh_thread([] { set_safe_area({ 1, 0, 0, 0 }); }), "zub: no tree installed on this thread");
}

TEST(WindowAmbientDeathTest, DuringThreadTeardownOnlySizeClassStillAnswers)
{
    bool answered_none = false;
    on_fresh_thread([&] {
        static thread_local ReadsSizeClassLate late { &answered_none };
        FakeTree tree;
        tree.install();
        set_size_class(classes(WidthClass::Medium, HeightClass::Medium));
    });
    EXPECT_TRUE(answered_none);

    struct TouchesLate {
        ~TouchesLate() { (void)window_size_class_untracked(ROOT); }
    };
    EXPECT_DEATH(on_fresh_thread([] {
        static thread_local TouchesLate late;
        (void)&late;
        reset_ambient();
    }),
                 "zub_core::ambient: cannot access a Thread Local Storage value during or after destruction");
}
