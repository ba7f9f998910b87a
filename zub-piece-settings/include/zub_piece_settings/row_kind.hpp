#pragma once

// What a settings row edits or does: one payload per kind. The signals are
// the application's; a row shows and writes them and keeps no copy.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_piece_settings {

using zub_core::build::AnyPiece;
using zub_pieces::canvas::Reactive;
using zub_pieces::sources::TextSource;
using zub_reactive::Signal;

// Builds a piece each time it is called.
using PieceBuilder = zub_base::SharedFunction<AnyPiece()>;
using Task = zub_base::SharedFunction<void()>;
using ValueFormat = zub_base::SharedFunction<std::string(double)>;

namespace kinds {

struct Toggle {
    Signal<bool> value;
};
struct Choice {
    std::vector<TextSource> labels;
    Signal<std::size_t> selected;
    // A segmented control instead of a pop-up menu.
    bool segmented = false;
};
struct Slider {
    std::optional<double> step;
    double min = 0;
    double max = 1;
    Signal<double> value;
    std::optional<ValueFormat> format;
};
struct Stepper {
    Signal<double> value;
    double step = 1;
    double min = 0;
    double max = 1;
};
struct Text {
    std::optional<TextSource> placeholder;
    Signal<std::string> value;
    // A masked field with the password content type.
    bool secure = false;
};
struct Action {
    std::optional<Reactive<bool>> running;
    // With a message the action asks before it runs.
    std::optional<TextSource> confirm;
    std::optional<TextSource> confirm_label;
    Task task;
};
struct Link {
    std::string url;
};
struct Navigate {
    PieceBuilder page;
};
struct Value {
    TextSource text;
    bool copyable = false;
};
// The row's title is the whole note.
struct Note {};
struct Custom {
    PieceBuilder build;
};

} // namespace kinds

struct RowKind {
    using Toggle = kinds::Toggle;
    using Choice = kinds::Choice;
    using Slider = kinds::Slider;
    using Stepper = kinds::Stepper;
    using Text = kinds::Text;
    using Action = kinds::Action;
    using Link = kinds::Link;
    using Navigate = kinds::Navigate;
    using Value = kinds::Value;
    using Note = kinds::Note;
    using Custom = kinds::Custom;

    std::variant<Toggle, Choice, Slider, Stepper, Text, Action, Link, Navigate, Value, Note, Custom> value;

    template <class K>
    RowKind(K kind) : value(std::move(kind))
    {
    }
    template <class K>
    K* get_if() { return std::get_if<K>(&value); }
    template <class K>
    const K* get_if() const { return std::get_if<K>(&value); }
};

} // namespace zub_piece_settings
