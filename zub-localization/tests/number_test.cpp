// Numbers in messages (NUMBER and the bundles' formatter) and through the helpers.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <zub_localization/decimal.hpp>
#include <zub_localization/lookup.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::on_fresh_thread;

constexpr CatalogEntry APP[] = {
    { "en", "n = { $n }\nng = { NUMBER($n, useGrouping: \"false\") }\npct = { NUMBER($n, style: \"percent\") }\n"
            "pct1 = { NUMBER($n, style: \"percent\", maximumFractionDigits: 1) }\nsig2 = { NUMBER($n, maximumSignificantDigits: 2) }\n"
            "sig4 = { NUMBER($n, minimumSignificantDigits: 4) }\nint3 = { NUMBER($n, minimumIntegerDigits: 3) }\n"
            "str = { NUMBER(\"42\") }\nbad = { NUMBER(\"4x2\") }\nnone = { NUMBER() }\nfrac = { NUMBER($n, minimumFractionDigits: 2) }\n"
            "cur = { NUMBER($n, style: \"currency\", currency: \"EUR\") }\nhuge = { NUMBER($n, minimumSignificantDigits: 99999999) }\n" },
    { "de", "n = { $n }\nng = { NUMBER($n, useGrouping: \"false\") }\npct = { NUMBER($n, style: \"percent\") }\n" },
};

TEST(NumberInMessages, OptionsAndLocaleForms)
{
    on_fresh_thread([] {
        install("en", APP);
        struct Case {
            const char* locale;
            const char* key;
            double n;
            const char* expected;
        };
        const Case cases[] = {
            { "de", "n", 1234.5, "1.234,5" },
            { "de", "ng", 1234.5, "1234,5" },
            { "en", "n", 1.23456, "1.235" },
            { "en", "n", 2.5, "2.5" },
            { "en", "n", 1.2345, "1.234" }, // half to even
            { "en", "n", 1.2355, "1.236" },
            { "en", "pct", 0.256, "26%" },
            { "de", "pct", 0.256, "26\u00A0%" },
            { "en", "pct", 0.005, "0%" },  // 0.5 rounds half to the even 0
            { "en", "pct", 0.015, "2%" },
            { "en", "pct1", 0.256, "25.6%" },
            { "en", "sig2", 1234, "1,200" },
            { "en", "sig4", 1.5, "1.500" },
            { "en", "int3", 5, "005" },
            { "en", "str", 0, "42" },
            { "en", "bad", 0, "NUMBER()" },
            { "en", "none", 0, "NUMBER()" },
            { "en", "frac", 3, "3.00" },
            { "en", "cur", 3.5, "3.5" },
            { "en", "n", std::numeric_limits<double>::infinity(), "inf" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(strip_isolates(format_in(c.locale, c.key, { { "n", into_farg(c.n) } })), c.expected) << c.locale << " " << c.key << " " << c.n;
        EXPECT_LT(format_in("en", "huge", { { "n", into_farg(1.0) } }).size(), 40u) << "significant digits are bounded";
    });
}

TEST(DecimalHelpers, FixedFractionDigitsAndFallbacks)
{
    on_fresh_thread([] {
        struct Case {
            const char* locale;
            std::size_t digits;
            double value;
            const char* expected;
        };
        const Case cases[] = {
            { "en", 2, 1234.5, "1,234.50" },
            { "en", 0, 2.5, "2" },
            { "en", 0, 3.5, "4" },
            { "en", 25, 0.1, "0.10000000000000000000" }, // capped at 20
            { "de", 1, -1234.25, "-1.234,2" },
            { "en", 2, std::numeric_limits<double>::quiet_NaN(), "NaN" },
            { "en", 2, -std::numeric_limits<double>::infinity(), "-inf" },
            { "not a locale!", 3, 12345.5, "12345.500" },
            { "not a locale!", 25, 0.5, "0.5000000000000000000000000" }, // plain path is not capped
        };
        for (const auto& c : cases)
            EXPECT_EQ(decimal::format_decimal_in(c.locale, c.digits, c.value), c.expected) << c.locale << " " << c.value;
    });
}

TEST(DecimalHelpers, PercentAffixesByLanguage)
{
    on_fresh_thread([] {
        struct Case {
            const char* locale;
            const char* expected;
        };
        const Case cases[] = {
            { "fr", "50\u202F%" }, { "fr-CH", "50%" }, { "de", "50\u00A0%" }, { "de-LI", "50%" }, { "sv", "50\u00A0%" },
            { "tr", "%50" },        { "eu", "%\u00A050" }, { "en", "50%" },      { "haw", "50%" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(decimal::format_percent_in(c.locale, 0, 0.5), c.expected) << c.locale;
        EXPECT_EQ(decimal::format_percent_in("en", 0, std::nan("")), "NaN");
        EXPECT_EQ(decimal::percent_affixes("en", "\u0665\u0660").second, "\u066A") << "Arabic-Indic digits decide";
        EXPECT_EQ(decimal::percent_affixes("FR", "50").second, "%") << "compared byte for byte";
    });
}

TEST(NumberFormatValue, FormatsInTheCurrentLocale)
{
    on_fresh_thread([] {
        set_locale("de");
        EXPECT_EQ((NumberFormat { 1, false }).format(1234.56), "1.234,6");
        EXPECT_EQ((NumberFormat { 0, true }).format(0.25), "25\u00A0%");
        EXPECT_EQ((NumberFormat { 2, true }).format_in("en", 0.1234), "12.34%");
    });
}

} // namespace
} // namespace zub_localization
