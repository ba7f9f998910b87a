#include <cmath>

#include <gtest/gtest.h>

#include <zub_spec/shell.hpp>

using namespace zub_spec;
using zub_geometry::Color;

TEST(Badge, ShownText)
{
    EXPECT_FALSE((Badge { Badge::None {} }).shown_text());
    EXPECT_FALSE((Badge { Badge::Count { 0 } }).shown_text());
    EXPECT_EQ((Badge { Badge::Count { 12 } }).shown_text(), "12");
    EXPECT_EQ((Badge { Badge::Dot {} }).shown_text(), "\xE2\x80\xA2");
    EXPECT_FALSE((Badge { Badge::Text { "" } }).shown_text());
    EXPECT_EQ((Badge { Badge::Text { "new" } }).shown_text(), "new");
}

TEST(Progress, ClampedValues)
{
    EXPECT_EQ(clamp_progress(1.5), 1.0);
    EXPECT_EQ(clamp_progress(-0.5), 0.0);
    EXPECT_EQ(clamp_progress(std::nan("")), 0.0);
    EXPECT_EQ(clamp_progress(0.25), 0.25);
}

TEST(Applications, SortedByLowerCaseNameWithoutRepeats)
{
    std::vector<Application> apps { { "b", "beta" }, { "a", "Alpha" }, { "b", "beta" }, { "c", "\xC3\x89lan" }, { "d", "delta" } };
    auto sorted = sorted_for_display(apps);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].name, "Alpha");
    EXPECT_EQ(sorted[1].name, "beta");
    EXPECT_EQ(sorted[2].name, "delta");
    EXPECT_EQ(sorted[3].name, "\xC3\x89lan") << "compared by code point after lower-casing";
}

TEST(SystemColor, Fallbacks)
{
    auto hex = [](std::uint32_t rgb) {
        return Color::rgb(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    };
    EXPECT_EQ(system_color_fallback(SystemColor::Accent, Appearance::Light), hex(0x0A66FF));
    EXPECT_EQ(system_color_fallback(SystemColor::Accent, Appearance::Dark), hex(0x3F83FF));
    EXPECT_EQ(system_color_fallback(SystemColor::WindowBackground, Appearance::Light), Color::white());
    EXPECT_EQ(system_color_fallback(SystemColor::ControlBackground, Appearance::Dark), hex(0x2C2C2E));
    EXPECT_EQ(system_color_fallback(SystemColor::SecondaryLabel, Appearance::System),
              system_color_fallback(SystemColor::SecondaryLabel, Appearance::Light));
}

TEST(NativeSnapshot, PixelDataIsChecked)
{
    EXPECT_TRUE(NativeSnapshot::make(4, 2, 2, std::make_shared<const Bytes>(32)).is_ok());
    auto short_data = NativeSnapshot::make(4, 2, 2, std::make_shared<const Bytes>(31));
    ASSERT_TRUE(short_data.is_error());
    EXPECT_EQ(short_data.error().kind, PixelDataError::Kind::LengthMismatch);
    EXPECT_TRUE(NativeSnapshot::make(4, 2, 2, nullptr).is_error());
}

TEST(EditState, Bits)
{
    EditState state { EditState::COPY | EditState::SELECT_ALL };
    EXPECT_TRUE(state.allows(EditState::COPY));
    EXPECT_FALSE(state.allows(EditState::PASTE));
}
