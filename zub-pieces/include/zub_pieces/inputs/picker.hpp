#pragma once

// A native control choosing one value out of labelled options: a pop-up
// menu, a segmented control or a group of radio buttons ("zub.picker"). The
// choice lives in the application's selection; the picker shows it, and
// writes the value of the option the user picks. A change the program makes
// only patches the control; the control's own report of it is no news.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/inputs/picker_options.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::inputs {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

// The style byte: any value above 1 shows radio buttons.
enum class PickerStyle : std::uint8_t { Menu = 0, Segmented = 1, Radio = 2 };

// Between the picker and the application's state: `current` is read with
// tracking; `choose` records the user's choice.
class PickerSelection {
public:
    using Current = zub_base::SharedFunction<std::optional<std::size_t>()>;
    using Choose = zub_base::SharedFunction<void(std::size_t)>;

    PickerSelection(Current current, Choose choose) : m_current(std::move(current)), m_choose(std::move(choose)) {}
    // `Required` over a signal: always a value; choosing sets the signal.
    PickerSelection(zub_reactive::Signal<std::size_t> signal);

    std::optional<std::size_t> current() const { return m_current(); }
    void choose(std::size_t value) const { m_choose(value); }

private:
    Current m_current;
    Choose m_choose;
};

class Picker {
public:
    Picker(PickerSelection selection, PickerOptions options)
        : m_options(std::move(options)), m_selection(std::move(selection))
    {
    }

    // Fixed, a signal or a callback.
    template <class F>
    Picker enabled(F&& flag) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }
    Picker style(PickerStyle style) && { return std::move(*this).style_byte(static_cast<std::uint8_t>(style)); }
    Picker style_byte(std::uint8_t style) &&
    {
        m_style = style;
        return std::move(*this);
    }
    // Option indexes a menu draws a separator before (index 0 never gets one).
    Picker separators(std::vector<std::size_t> before) &&
    {
        m_separators = std::move(before);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    std::vector<std::size_t> m_separators;
    PickerOptions m_options;
    PickerSelection m_selection;
    canvas::Reactive<bool> m_enabled { true };
    std::uint8_t m_style = 0;
};

template <class O>
Picker picker(PickerSelection selection, O&& options)
{
    return Picker(std::move(selection), into_options(std::forward<O>(options)));
}

} // namespace zub_pieces::inputs
