#pragma once

// Message lookup across the installed catalogs with fallback, scoped keys,
// missing-key texts and the pseudolocale.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <zub_localization/state.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_fluent {
class FluentValue;
}

namespace zub_localization {

// The value of one named argument. Signals are read (tracked) when the
// message is formatted.
struct FArg {
    struct Text {
        std::string value;
    };
    struct Number {
        double value;
    };
    struct TextSignal {
        zub_reactive::Signal<std::string> signal;
    };
    struct IntegerSignal {
        zub_reactive::Signal<std::int64_t> signal;
    };
    struct NumberSignal {
        zub_reactive::Signal<double> signal;
    };
    std::variant<Text, Number, TextSignal, IntegerSignal, NumberSignal> kind;

    zub_fluent::FluentValue resolve() const;
};

// Texts are copied, integers and floats become numbers, signals of text,
// 64-bit integers and floats stay signals.
inline FArg into_farg(std::string_view text) { return FArg { FArg::Text { std::string(text) } }; }
inline FArg into_farg(std::string text) { return FArg { FArg::Text { std::move(text) } }; }
inline FArg into_farg(const char* text) { return FArg { FArg::Text { std::string(text) } }; }
template <class T>
    requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
FArg into_farg(T value)
{
    return FArg { FArg::Number { static_cast<double>(static_cast<std::int64_t>(value)) } };
}
template <std::floating_point T>
FArg into_farg(T value)
{
    return FArg { FArg::Number { static_cast<double>(value) } };
}
inline FArg into_farg(zub_reactive::Signal<std::string> signal) { return FArg { FArg::TextSignal { signal } }; }
inline FArg into_farg(zub_reactive::Signal<std::int64_t> signal) { return FArg { FArg::IntegerSignal { signal } }; }
inline FArg into_farg(zub_reactive::Signal<double> signal) { return FArg { FArg::NumberSignal { signal } }; }
inline FArg into_farg(FArg arg) { return arg; }

using FArgs = std::vector<std::pair<std::string, FArg>>;

// The key's text in the locale; never fails (a missing key gives "⟨key⟩").
std::string format_in(std::string_view locale, std::string_view key, const FArgs& args);
// The key's text from that scope only (registering it when needed).
std::string format_catalog(const CatalogScope& scope, std::string_view locale, std::string_view key, const FArgs& args);
// A core text in the current locale (tracked), without arguments.
std::string t(std::string_view key);

// Accents vowels and appends " ・ロング".
std::string pseudolocalize(std::string_view text);
// Removes U+2068 and U+2069.
std::string strip_isolates(std::string_view text);

} // namespace zub_localization
