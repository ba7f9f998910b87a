#pragma once

// The choices of a picker, in order: a value and its label. Labels take
// every text form; a list whose labels are text sources already is taken
// over as it is.

#include <concepts>
#include <cstddef>
#include <utility>
#include <vector>

#include <zub_pieces/sources/sources.hpp>

namespace zub_pieces::inputs {

using sources::TextSource;

using PickerOptions = std::vector<std::pair<std::size_t, TextSource>>;

template <class Label>
PickerOptions into_picker_options(std::vector<std::pair<std::size_t, Label>> options)
{
    if constexpr (std::same_as<Label, TextSource>) {
        return options;
    } else {
        PickerOptions out;
        out.reserve(options.size());
        for (auto& [value, label] : options)
            out.emplace_back(value, sources::into_text(std::move(label)));
        return out;
    }
}

} // namespace zub_pieces::inputs
