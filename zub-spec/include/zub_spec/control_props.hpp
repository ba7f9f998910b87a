#pragma once

// Property and patch records of the controls a toolkit supplies through
// renderers (not built in), and their kind keys. The stepper's patch is the
// new value (a double), the colour patch a `Color`, the date patch a
// `ZubDate`, the time patch a `ZubTime` and the search patch a `SearchPatch`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_spec/controls.hpp>
#include <zub_spec/props.hpp>

namespace zub_spec::props {

#define ZUB_PROPS_EQ(T) friend bool operator==(const T&, const T&) = default

inline constexpr std::string_view STEPPER_KIND = "zub.piece.stepper";
inline constexpr std::string_view COMBO_KIND = "zub.piece.combobox";
inline constexpr std::string_view COLOR_KIND = "zub.piece.colorpicker";
inline constexpr std::string_view DATE_KIND = "zub.piece.datepicker";
inline constexpr std::string_view TIME_KIND = "zub.piece.timepicker";
inline constexpr std::string_view SEARCH_KIND = "zub.piece.searchfield";
// Its property record is the page count (std::size_t), its patch a copy of the `PagerState`.
inline constexpr std::string_view PAGER_KIND = "zub.piece.pager";

struct StepperProps {
    double value = 0;
    double min = 0;
    double max = 100;
    double step = 1;
    std::uint32_t decimals = 0; // digits shown after the point
    ZUB_PROPS_EQ(StepperProps);
};

struct ComboProps {
    std::vector<std::string> items {};
    std::string text {};
    std::string placeholder {};
    ZUB_PROPS_EQ(ComboProps);
};

struct ComboPatch {
    struct Items { std::vector<std::string> items; ZUB_PROPS_EQ(Items); };
    struct Text { std::string text; ZUB_PROPS_EQ(Text); };
    std::variant<Items, Text> value;
    ZUB_PROPS_EQ(ComboPatch);
};

// sRGB components 0 … 1.
struct ColorProps {
    std::string title {};
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool supports_alpha = false;
    ZUB_PROPS_EQ(ColorProps);
};

// `style` 2 is the graphical form (a calendar, a clock); any other value the compact field.
struct DateProps {
    std::optional<ZubDate> min {};
    std::optional<ZubDate> max {};
    ZubDate value {};
    std::uint8_t style = 0;
    ZUB_PROPS_EQ(DateProps);
};

struct TimeProps {
    bool seconds = false; // show seconds
    std::uint8_t style = 0;
    ZubTime value {};
    ZUB_PROPS_EQ(TimeProps);
};

#undef ZUB_PROPS_EQ

} // namespace zub_spec::props
