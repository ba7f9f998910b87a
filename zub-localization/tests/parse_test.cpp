// Reading typed numbers back in the locale's own forms.

#include <optional>

#include <gtest/gtest.h>

#include <zub_localization/decimal.hpp>
#include <zub_localization/state.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::on_fresh_thread;

TEST(NumberParse, TableOfTypedTexts)
{
    on_fresh_thread([] {
        struct Case {
            const char* locale;
            bool percent;
            const char* typed;
            std::optional<double> expected;
            const char* why;
        };
        const Case cases[] = {
            { "en", false, "1,234.5", 1234.5, "grouped" },
            { "en", false, "1234.5", 1234.5, "ungrouped" },
            { "en", false, "12,34", std::nullopt, "misplaced grouping" },
            { "en", false, "01,234", std::nullopt, "the formatter writes no leading zero" },
            { "en", false, "1,234.5,6", std::nullopt, "grouping in the fraction" },
            { "en", false, "-12", -12, "minus" },
            { "en", false, "\u221212", -12, "minus sign" },
            { "en", false, "+12", 12, "plus" },
            { "en", false, "-", std::nullopt, "a lone sign" },
            { "en", false, "", std::nullopt, "empty" },
            { "en", false, "  \u00A0 ", std::nullopt, "blank" },
            { "en", false, "12.", std::nullopt, "ends with the separator" },
            { "en", false, ".5", 0.5, "no integer digits" },
            { "en", false, "1 234", std::nullopt, "a space is no grouping in en" },
            { "en", false, "1.2.3", std::nullopt, "two separators" },
            { "en", true, "50%", 0.5, "suffix" },
            { "en", true, "%50", 0.5, "prefix" },
            { "en", true, "50 %", 0.5, "blank before the sign" },
            { "en", true, "50", 0.5, "no sign" },
            { "en", true, "-50%", -0.5, "negative percentage" },
            { "en", false, "50%", std::nullopt, "percent sign without percent" },
            { "de", false, "1.234,5", 1234.5, "German separators" },
            { "de", false, "1,5", 1.5, "German decimal comma" },
            { "fr", false, "1 234,5", 1234.5, "an ordinary space for the narrow no-break space" },
            { "ar-EG", false, "\u0661\u0662\u066B\u0665", 12.5, "Arabic-Indic digits" },
            { "ar-EG", false, "12\u066B5", 12.5, "ASCII digits" },
            { "ar-EG", false, "\u200F\u0661\u200E2\u066B5", 12.5, "mixed digits and marks" },
            { "en", false, "\u200E1,234\u200F", 1234, "marks anywhere" },
        };
        for (const auto& c : cases) {
            NumberFormat format { 0, c.percent };
            EXPECT_EQ(format.parse_in(c.locale, c.typed), c.expected) << c.locale << " \"" << c.typed << "\": " << c.why;
        }
    });
}

TEST(NumberParse, CurrentLocaleAndRoundTrip)
{
    on_fresh_thread([] {
        set_locale("de");
        NumberFormat format { 2, false };
        EXPECT_EQ(format.parse(format.format(-98765.43)), -98765.43);
        NumberFormat percent { 1, true };
        auto back = percent.parse(percent.format(0.125));
        ASSERT_TRUE(back);
        EXPECT_DOUBLE_EQ(*back, 0.125);
    });
}

} // namespace
} // namespace zub_localization
