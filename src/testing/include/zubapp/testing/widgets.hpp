#pragma once

// What a scenario reads off the browser's widgets and menus, and the keys it
// presses, in the browser process.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zubapp/testing/browser.hpp>

namespace browser_gui {

// The environment variable, or "" when it is not set.
std::string env(const char* name);

// Saves the screen as `name`.png in the tests' screenshot folder, as save_screenshot does.
void save_screen(const std::string& name, std::optional<Pixel> when_shown = std::nullopt);

// The labels of a menu model, sections flattened; none without a model.
std::vector<std::string> labels_of(GMenuModel* model);
// The labels of the menu bar, or of the submenu at the path of titles.
std::vector<std::string> menu_labels(std::initializer_list<std::string_view> path);

// The text a person reads in a field (or in the entry inside it).
std::string text_of(GtkWidget* w);
// The text of the label, or of the first label inside the widget.
std::string label_of(GtkWidget* w);

// The keyboard focus is on the widget or inside it.
bool holds_focus(GtkWidget* w);

// Presses the keys as a person does and waits, at most `timeout`, until `done` holds.
bool keys_then(std::initializer_list<unsigned long> keys, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The web view that shows the current tab's page.
WebKitWebView* shown_web_view();

// Clicks Download in the question the page raised (`offers` says so when it
// is missing) and waits, at most 30 seconds, until the home's Downloads
// folder holds `file` with the size of `content`.
void accept_download(const std::string& offers, const std::string& file, std::string_view content);

} // namespace browser_gui
