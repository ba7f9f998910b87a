// Value sources: the conversions into texts, fractions, focus bindings and
// picker options, and the limits a fraction is read with.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <cmath>
#include <string>
#include <vector>

#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/inputs/picker_options.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::sources;

namespace {
using Sources = PiecesTest;
}

TEST_F(Sources, TextForms)
{
    scope.enter([] {
        auto name = zub_reactive::Signal<std::string>::create("signal");
        TextSource fixed = into_text("fixed");
        TextSource owned = into_text(std::string("owned"));
        TextSource from_signal = into_text(name);
        TextSource from_fn = into_text([] { return std::string("callback"); });
        TextSource again = into_text(from_fn);
        EXPECT_FALSE(fixed.is_dynamic());
        EXPECT_FALSE(owned.is_dynamic());
        EXPECT_TRUE(from_signal.is_dynamic());
        EXPECT_TRUE(from_fn.is_dynamic());
        EXPECT_TRUE(again.callback().shares_with(from_fn.callback())) << "a copy shares the callback";
        EXPECT_EQ(fixed.initial() + owned.initial() + from_signal.initial() + from_fn.initial(), "fixedownedsignalcallback");

        // Read inside a reaction: initial registers nothing, resolve does.
        int untracked_runs = 0;
        int tracked_runs = 0;
        zub_reactive::create_reaction([&] { ++untracked_runs, from_signal.initial(); }, 1);
        zub_reactive::create_reaction([&] { ++tracked_runs, from_signal.resolve(); }, 1);
        name.set("changed");
        zub_reactive::flush_sync();
        EXPECT_EQ(untracked_runs, 1);
        EXPECT_EQ(tracked_runs, 2);
    });
}

TEST_F(Sources, ReactiveForms)
{
    using zub_pieces::canvas::into_reactive;
    EXPECT_FALSE(into_reactive<bool>(true).is_dynamic());
    auto computed = into_reactive<bool>([] { return false; });
    EXPECT_TRUE(computed.is_dynamic()) << "a lambda without captures is a callback, not a flag";
    EXPECT_FALSE(computed.get_untracked());
    scope.enter([] {
        auto flag = zub_reactive::Signal<bool>::create(true);
        auto followed = into_reactive<bool>(flag);
        EXPECT_TRUE(followed.is_dynamic());
        flag.set(false);
        EXPECT_FALSE(followed.get());
    });
}

TEST_F(Sources, FractionsAreReadWithinZeroAndOne)
{
    struct Case {
        double in;
        double out;
    };
    for (Case c : { Case { -0.5, 0 }, Case { 1.7, 1 }, Case { 0.3, 0.3 }, Case { 0, 0 }, Case { 1, 1 } }) {
        EXPECT_EQ(into_fraction(c.in).initial(), c.out) << c.in;
        EXPECT_EQ(into_fraction([v = c.in] { return v; }).initial(), c.out) << c.in;
    }
    EXPECT_TRUE(std::isnan(into_fraction(std::nan("")).initial())) << "a NaN passes";
    EXPECT_FALSE(into_fraction(0.5).is_dynamic());
    scope.enter([] { EXPECT_TRUE(into_fraction(zub_reactive::Signal<double>::create(0.2)).is_dynamic()); });
}

TEST_F(Sources, FocusBindingAndPickerOptions)
{
    scope.enter([] {
        auto focused = zub_reactive::Signal<bool>::create(false);
        FocusBinding binding = into_focus_binding(focused);
        EXPECT_FALSE(binding.get());
        binding.set(true);
        EXPECT_TRUE(focused.get_untracked());
        EXPECT_TRUE(binding.get());
    });

    using zub_pieces::inputs::OptionList;
    using zub_pieces::inputs::into_picker_options;
    OptionList options = into_picker_options(std::vector<std::pair<std::size_t, std::string>> { { 4, "four" }, { 1, "one" } });
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].first, 4u);
    EXPECT_EQ(options[1].second.initial(), "one");
    OptionList same = into_picker_options(std::move(options));
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].second.initial(), "four");
}
