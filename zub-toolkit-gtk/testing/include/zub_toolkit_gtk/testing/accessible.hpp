#pragma once

// What GTK's accessibility holds of a widget, read back through the test
// accessibility context the test display gives every widget (GTK_A11Y=test).
// Without a context GTK checks nothing and answers "matches" for any text, so
// these report that as a failure instead.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <zub_base/owned.hpp>

namespace zub_toolkit_gtk::testing {

namespace detail {

// A text no label holds: asked to match it, a context answers what it holds.
inline constexpr const char* NO_SUCH_LABEL = "\x1f";

using HeldText = zub_base::Owned<char, g_free>;

inline bool has_context(GtkAccessible* a)
{
    return HeldText(gtk_test_accessible_check_property(a, GTK_ACCESSIBLE_PROPERTY_LABEL, NO_SUCH_LABEL)) != nullptr;
}

} // namespace detail

// The widget's accessible label; none when it has none. A widget without an
// accessible context is a failure of the test.
inline std::optional<std::string> accessible_label(GtkWidget* w)
{
    GtkAccessible* a = GTK_ACCESSIBLE(w);
    if (!detail::has_context(a)) {
        ADD_FAILURE() << G_OBJECT_TYPE_NAME(w) << " has no accessible context to read its label from";
        return std::nullopt;
    }
    if (!gtk_test_accessible_has_property(a, GTK_ACCESSIBLE_PROPERTY_LABEL))
        return std::nullopt;
    detail::HeldText held(gtk_test_accessible_check_property(a, GTK_ACCESSIBLE_PROPERTY_LABEL, detail::NO_SUCH_LABEL));
    return std::string(held ? held.get() : "");
}

// The widget's selected state; none when it has none (or no context, a failure).
inline std::optional<bool> accessible_selected(GtkWidget* w)
{
    GtkAccessible* a = GTK_ACCESSIBLE(w);
    if (!detail::has_context(a)) {
        ADD_FAILURE() << G_OBJECT_TYPE_NAME(w) << " has no accessible context to read its state from";
        return std::nullopt;
    }
    if (!gtk_test_accessible_has_state(a, GTK_ACCESSIBLE_STATE_SELECTED))
        return std::nullopt;
    // A text comes back only when the state is not false.
    return detail::HeldText(gtk_test_accessible_check_state(a, GTK_ACCESSIBLE_STATE_SELECTED, FALSE)) != nullptr;
}

} // namespace zub_toolkit_gtk::testing
