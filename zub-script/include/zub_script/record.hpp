#pragma once

// Action recording: what a person does in the running application becomes an
// automation script. The recorder watches the events the engine queues and
// the route changes the navigation service reports, maps the ones it knows to
// steps, merges runs of the same action, names each step by its element's
// label, and after every change writes the whole script as YAML (with the
// labels as comments) to its file and its signal. Action logging prints each
// action to standard output with or without recording.
//
// Beyond taps, text, values, selections, activations and toggles, Enter in a
// field (its submit event) is recorded as a `submit` step, so that a typed
// address replays as opened. A menu command becomes the step that chooses
// the item again: `menu` for the menu bar (the item's id, else its role's
// key, else its title and submenus), `context_menu` for an element's context
// or button menu (the element and the item's id or title).
//
// Only route changes a navigation piece reports as chosen (with the row's
// label) become `navigate` steps; one the pump merely notices follows from
// the input recorded before it, and is printed but not recorded.
//
// Text typed into a secure field never leaves it: the step, the file and the
// printed line hold "<redacted>" in its place, and the label of a secure
// field is its accessibility label only.
//
// Everything here runs on the main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/files.hpp>
#include <zub_base/result.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_script_protocol/step.hpp>
#include <zub_spec/event.hpp>

namespace zub_script::record {

using zub_script_protocol::Step;
using Label = std::optional<std::string>;

// What a secure field's text is recorded as.
inline constexpr std::string_view REDACTED = "<redacted>";

void start();
void start_into(zub_reactive::Signal<std::string> target);
void start_to_file(std::filesystem::path path);
// Starts, or keeps the running recording's steps and only adds or replaces
// the path or the target; writes the script at once.
void start_common(std::optional<std::filesystem::path> path, std::optional<zub_reactive::Signal<std::string>> target);
// The steps, path and target stay; nothing is written.
void stop();
// Forgets the steps and writes the empty script where the recording writes.
void clear();

// The script without label comments, written atomically (mode 0600).
zub_base::Result<void, zub_base::IoError> save(const std::filesystem::path& path);
std::string script();
std::vector<Step> steps();

// Steps for elements whose identifier begins with the prefix are not recorded.
void exclude_prefix(std::string prefix);
bool is_excluded(const std::optional<std::string>& id, std::string_view prefix);

void log_actions(bool on);
bool is_recording();
bool is_logging_actions();
bool is_observing();
// True while recording.
zub_reactive::Signal<bool> recording_signal();
// Grows whenever the recorder saw something.
zub_reactive::Signal<std::uint64_t> version();

// The observers the recorder installs.
void on_event(zub_spec::NodeId node, const zub_spec::Event& event);
void on_nav(std::string_view route, std::optional<std::string_view> label);
// A menu command sent to no node: the chosen item of the menu bar or of an
// element's menu; an action of neither is ignored.
void on_menu_command(std::uint64_t action);

// The printed line of one action (without its line feed), or none for an
// operation that prints nothing; echo_action prints it.
std::optional<std::string> echo_line(const Step& step, const Label& label, bool recording);
void echo_action(const Step& step, const Label& label, bool recording);
// The script of the steps with each label as a comment on its step's anchor line.
std::string annotate_yaml(const std::vector<Step>& steps, const std::vector<Label>& labels);

} // namespace zub_script::record
