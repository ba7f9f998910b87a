#include <gtest/gtest.h>

#include <zub_spec/size_class.hpp>

using namespace zub_spec;

TEST(SizeClass, Thresholds)
{
    struct W {
        double width;
        WidthClass want;
    } widths[] = { { 0, WidthClass::Compact },     { 599.9, WidthClass::Compact },  { 600, WidthClass::Medium },
                   { 839.99, WidthClass::Medium }, { 840, WidthClass::Expanded },   { 1199, WidthClass::Expanded },
                   { 1200, WidthClass::Large },    { 1600, WidthClass::ExtraLarge } };
    for (const auto& w : widths)
        EXPECT_EQ(SizeClass::width_class(w.width), w.want) << w.width;

    struct H {
        double height;
        HeightClass want;
    } heights[] = { { 479.5, HeightClass::Compact },
                    { 480, HeightClass::Medium },
                    { 899, HeightClass::Medium },
                    { 900, HeightClass::Expanded } };
    for (const auto& h : heights)
        EXPECT_EQ(SizeClass::height_class(h.height), h.want) << h.height;

    // 479 points of content with a 1-point keyboard overlap
    EXPECT_EQ(SizeClass::for_content(1280, 479 + 1), (SizeClass { WidthClass::Large, HeightClass::Medium }));
    EXPECT_EQ(debug_text(SizeClass { WidthClass::Medium, HeightClass::Compact }),
              "SizeClass { width: Medium, height: Compact }");
}
