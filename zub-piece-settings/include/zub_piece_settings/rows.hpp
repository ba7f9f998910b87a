#pragma once

// The row constructors: toggle, choice and text rows bound to a typed
// preference (their control carries "pref" keyed by the preference key),
// action rows and navigate rows. A choice row keeps its picker's index and
// the preference in step both ways; each side writes only on a change, so a
// change that comes back to where it started stops there.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <zub_part_preferences/typed.hpp>
#include <zub_piece_settings/model.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_piece_settings::rows {

using zub_part_preferences::typed::Pref;

// "pref" keyed by the preference key.
ElementId pref_id(std::string_view key);

template <class L>
Row toggle(const Pref<bool>& pref, L&& label)
{
    return Row(std::forward<L>(label), RowKind::Toggle { pref.signal() }).with_id(pref_id(pref.key));
}

template <class L>
Row text(const Pref<std::string>& pref, L&& label)
{
    return Row(std::forward<L>(label), RowKind::Text { std::nullopt, pref.signal(), false }).with_id(pref_id(pref.key));
}

template <class L, class F>
Row action(L&& label, F&& task)
{
    return Row(std::forward<L>(label), RowKind::Action { std::nullopt, std::nullopt, std::nullopt, Task(std::forward<F>(task)) });
}

// Each tap builds the page anew.
template <class L, class F>
Row navigate(L&& label, F&& page)
{
    PieceBuilder builder([page = std::forward<F>(page)]() mutable { return AnyPiece::make(page()); });
    return Row(std::forward<L>(label), RowKind::Navigate { std::move(builder) });
}

template <class T, class L, class O>
Row choice(const Pref<T>& pref, L&& label, std::vector<std::pair<T, O>> options)
{
    // The options' values and labels.
    auto values = std::make_shared<std::vector<T>>();
    std::vector<TextSource> labels;
    for (auto& [value, option] : options) {
        values->push_back(std::move(value));
        labels.push_back(zub_piece_settings::into_text(std::move(option)));
    }
    // The preference, and the index of its value (the first option where none matches).
    Signal<T> preference = pref.signal();
    T current = preference.get_untracked();
    auto found = std::find(values->begin(), values->end(), current);
    std::size_t initial = found == values->end() ? 0 : static_cast<std::size_t>(found - values->begin());
    // The index lives as long as the application, whatever page shows it.
    Signal<std::size_t> index = Signal<std::size_t>::new_in(zub_reactive::Scope::root(), initial);
    // The choice writes the preference.
    zub_reactive::watch([index] { return index.get(); },
                        [values, preference](std::size_t chosen, std::size_t) {
                            if (chosen < values->size())
                                preference.set_if_changed((*values)[chosen]);
                        });
    // The preference moves the choice.
    zub_reactive::watch([preference] { return preference.get(); },
                        [values, index](const T& now, const T&) {
                            auto at = std::find(values->begin(), values->end(), now);
                            if (at != values->end())
                                index.set_if_changed(static_cast<std::size_t>(at - values->begin()));
                        });
    // A choice row with its id.
    return Row(std::forward<L>(label), RowKind::Choice { std::move(labels), index, false }).with_id(pref_id(pref.key));
}

// The language row's options as resolved labels.
std::vector<std::pair<std::string, Resolved>> choice_text(std::vector<std::pair<std::string, TextSource>> options);

} // namespace zub_piece_settings::rows
