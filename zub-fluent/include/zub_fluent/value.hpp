#pragma once

// Values the resolver works with: strings, numbers with their formatting
// options, custom values, and the none and error values.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zub_fluent {

class Memoizer;
class FluentArgs;

enum class NumberStyle { Decimal, Currency, Percent };
enum class CurrencyDisplay { Symbol, Code, Name };
enum class PluralType { Cardinal, Ordinal };

struct NumberOptions {
    NumberStyle style = NumberStyle::Decimal;
    std::optional<std::string> currency;
    CurrencyDisplay currency_display = CurrencyDisplay::Symbol;
    bool use_grouping = true;
    PluralType type = PluralType::Cardinal;
    std::optional<std::size_t> minimum_integer_digits;
    std::optional<std::size_t> minimum_fraction_digits;
    std::optional<std::size_t> maximum_fraction_digits;
    std::optional<std::size_t> minimum_significant_digits;
    std::optional<std::size_t> maximum_significant_digits;

    // The standard merge of named function arguments: "style", "currency",
    // "currencyDisplay", "useGrouping", "minimumIntegerDigits",
    // "minimumFractionDigits", "maximumFractionDigits",
    // "minimumSignificantDigits", "maximumSignificantDigits" and "type".
    // Unknown names and values of the wrong kind are ignored.
    void merge(const FluentArgs& named);

    bool operator==(const NumberOptions&) const = default;
};

struct FluentNumber {
    double value = 0;
    NumberOptions options;

    // The runtime's own rendering: the shortest decimal that reads back as the
    // value, padded to the minimum fraction digits.
    std::string as_string() const;

    // A number literal ("-12.50"); its fraction digits become the minimum.
    static std::optional<FluentNumber> from_literal(std::string_view text);

    bool operator==(const FluentNumber&) const = default;
};

// A value type of the application (a date, for example).
class FluentCustom {
public:
    virtual ~FluentCustom() = default;
    // The text shown for the value in a bundle, with the bundle's memoizer.
    virtual std::string format(Memoizer& memoizer) const = 0;
    // A rendering that needs no bundle state.
    virtual std::string as_string_threadsafe() const = 0;
    virtual std::string debug() const = 0;
    virtual bool equals(const FluentCustom& other) const = 0;
};

class FluentValue {
public:
    enum class Kind { None, Error, String, Number, Custom };

    FluentValue() = default; // none
    FluentValue(std::string text) : m_data(std::move(text)) {}
    FluentValue(const char* text) : m_data(std::string(text)) {}
    FluentValue(double number) : m_data(FluentNumber { number, {} }) {}
    FluentValue(FluentNumber number) : m_data(std::move(number)) {}
    FluentValue(std::shared_ptr<const FluentCustom> custom) : m_data(std::move(custom)) {}

    static FluentValue none() { return FluentValue(); }
    static FluentValue error()
    {
        FluentValue v;
        v.m_data = ErrorTag {};
        return v;
    }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool is_error() const { return kind() == Kind::Error; }
    const std::string* string() const { return std::get_if<std::string>(&m_data); }
    const FluentNumber* number() const { return std::get_if<FluentNumber>(&m_data); }
    const FluentCustom* custom() const
    {
        auto* p = std::get_if<std::shared_ptr<const FluentCustom>>(&m_data);
        return p ? p->get() : nullptr;
    }

    bool operator==(const FluentValue& other) const;

private:
    struct NoneTag {
        bool operator==(const NoneTag&) const = default;
    };
    struct ErrorTag {
        bool operator==(const ErrorTag&) const = default;
    };
    std::variant<NoneTag, ErrorTag, std::string, FluentNumber, std::shared_ptr<const FluentCustom>> m_data;
};

// Named arguments in order; setting a name again replaces its value in place.
class FluentArgs {
public:
    FluentArgs() = default;

    void set(std::string name, FluentValue value);
    const FluentValue* get(std::string_view name) const;
    bool empty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::pair<std::string, FluentValue>> m_entries;
};

} // namespace zub_fluent
