#pragma once

// The choices of a picker, in order: a value and its label. Labels take
// every text form; a list whose labels are text sources already is taken
// over as it is. `PickerOptions` holds such a list fixed, or a closure that
// computes it again at every resolution.

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_pieces/sources/sources.hpp>

namespace zub_pieces::inputs {

using sources::TextSource;

using OptionList = std::vector<std::pair<std::size_t, TextSource>>;

template <class Label>
OptionList into_picker_options(std::vector<std::pair<std::size_t, Label>> options)
{
    if constexpr (std::same_as<Label, TextSource>) {
        return options;
    } else {
        OptionList out;
        out.reserve(options.size());
        for (auto& [value, label] : options)
            out.emplace_back(value, sources::into_text(std::move(label)));
        return out;
    }
}

// A fixed-size array of pairs; localized labels become texts that format in
// the current locale whenever they are read.
template <class Label, std::size_t N>
OptionList into_picker_options(std::array<std::pair<std::size_t, Label>, N> options)
{
    OptionList out;
    out.reserve(N);
    for (auto& [value, label] : options)
        out.emplace_back(value, sources::into_text(std::move(label)));
    return out;
}

// The values and the label texts of one resolution, of equal length.
struct ResolvedOptions {
    std::vector<std::size_t> values;
    std::vector<std::string> labels;
};

class PickerOptions {
public:
    using Compute = zub_base::SharedFunction<OptionList()>;

    PickerOptions(OptionList fixed) : m_fixed(std::move(fixed)) {}
    static PickerOptions dynamic(Compute compute)
    {
        PickerOptions options(OptionList {});
        options.m_compute = std::move(compute);
        return options;
    }

    bool is_dynamic() const { return static_cast<bool>(m_compute); }
    // Calls the closure of the dynamic form first; every label is resolved,
    // so a running reaction depends on the list and on each label.
    ResolvedOptions resolve() const;

private:
    OptionList m_fixed;
    Compute m_compute;
};

// What `picker` takes: a vector or array of (value, label) pairs, a ready
// `PickerOptions`, or a closure returning an `OptionList` (the dynamic form).
template <class O>
PickerOptions into_options(O&& options)
{
    using D = std::remove_cvref_t<O>;
    if constexpr (std::same_as<D, PickerOptions> || std::same_as<D, OptionList>) {
        return PickerOptions(std::forward<O>(options));
    } else if constexpr (std::is_invocable_r_v<OptionList, D&>) {
        return PickerOptions::dynamic(PickerOptions::Compute(std::forward<O>(options)));
    } else {
        return PickerOptions(into_picker_options(std::forward<O>(options)));
    }
}

} // namespace zub_pieces::inputs
