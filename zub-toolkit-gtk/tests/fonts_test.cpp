// The installed font families.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <zub_toolkit_gtk/gtk.hpp>

#include "fonts.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_spec::FontWeight;

TEST(FontFamilies, HiddenNamesAndFacesFromPangoWeights)
{
    EXPECT_TRUE(hidden_family(".SF NS"));
    EXPECT_FALSE(hidden_family("DejaVu Sans"));
    EXPECT_FALSE(hidden_family(""));
    struct Case {
        const char* name;
        int weight;
        bool italic;
        zub_spec::FontFace face;
    };
    for (const auto& c : { Case { "Book", 400, false, { "Book", false, FontWeight::Regular } },
                           Case { nullptr, 700, true, { "Bold Italic", true, FontWeight::Bold } },
                           Case { "", 100, false, { "Ultra Light", false, FontWeight::UltraLight } },
                           Case { "Heavy", 1000, false, { "Heavy", false, FontWeight::Black } },
                           Case { "Semi", 550, false, { "Semi", false, FontWeight::Semibold } } })
        EXPECT_EQ(face_of(c.name, c.weight, c.italic), c.face) << c.weight;
}

TEST(FontFamilies, ListsTheInstalledFamiliesWithTheirFaces)
{
    Gtk gtk;
    auto families = gtk.font_families();
    ASSERT_FALSE(families.empty());
    auto it = std::find_if(families.begin(), families.end(), [](const auto& f) { return f.name == "DejaVu Sans"; });
    ASSERT_NE(it, families.end()) << "fonts-dejavu-core is one of the project's packages";
    EXPECT_TRUE(it->has_bold());
    EXPECT_TRUE(it->has_italic());
    for (const auto& f : families)
        EXPECT_FALSE(hidden_family(f.name)) << f.name;
}

TEST(FontFamiliesDeathTest, OffTheMainThreadStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Gtk gtk;
            std::thread([&] { gtk.font_families(); }).join();
        },
        "runs on the main thread");
}

} // namespace
} // namespace zub_toolkit_gtk
