#pragma once

// Dialog descriptions and their answers. The presentation service hands a
// PresentSpec to the toolkit under a presentation identifier; the answer comes
// back as a Presented event carrying a PresentResult.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_spec/node.hpp>

namespace zub_spec::present {

// Separates entries of the flat list encodings.
inline constexpr char UNIT_SEPARATOR = '\x1F';

enum class ButtonRole : std::uint8_t { Normal, Cancel, Destructive };

struct PresentButton {
    std::string title {};
    ButtonRole role = ButtonRole::Normal;
    friend bool operator==(const PresentButton&, const PresentButton&) = default;
};

struct FileFilter {
    std::string name {};
    std::vector<std::string> extensions {}; // without the dot
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct Alert {
    std::string title {};
    std::vector<PresentButton> buttons {};
    std::optional<std::string> message {};
    std::uint8_t style = 0; // set by the framework's dialogs; no toolkit reads it
    std::optional<std::string> check {}; // a check box under the message, unticked, with this label
    friend bool operator==(const Alert&, const Alert&) = default;
};

struct Prompt {
    std::string title {};
    std::string placeholder {};
    std::string text {}; // the initial value
    std::string ok {};
    std::string cancel {};
    std::optional<std::string> message {};
    std::optional<std::string> check {}; // as an alert's
    friend bool operator==(const Prompt&, const Prompt&) = default;
};

struct OpenFile {
    std::string message {};
    std::vector<FileFilter> filters {};
    bool multiple = false;
    friend bool operator==(const OpenFile&, const OpenFile&) = default;
};

struct OpenFolder {
    std::string message {};
    friend bool operator==(const OpenFolder&, const OpenFolder&) = default;
};

struct SaveFile {
    std::string message {};
    std::string name {}; // the suggested file name
    std::string directory {}; // filled by the framework's dialogs; not read by the toolkit
    std::vector<FileFilter> filters {};
    friend bool operator==(const SaveFile&, const SaveFile&) = default;
};

struct PresentSpec {
    std::variant<Alert, Prompt, OpenFile, OpenFolder, SaveFile> value;
    // The view an alert or prompt belongs to: shown over that view alone and
    // only while it is shown, leaving the rest of its window free. None: modal
    // on the window.
    std::optional<NodeId> over {};

    // Alert: button roles as numbers joined with ","; Prompt: "0,1"; others: "".
    std::string roles_joined() const;
    // Alert: titles joined with the unit separator; Prompt: ok, separator, cancel; others: "".
    std::string buttons_joined() const;
    // OpenFile and SaveFile: "name|ext,ext" per filter, joined with the unit separator.
    std::string filters_joined() const;

    friend bool operator==(const PresentSpec&, const PresentSpec&) = default;
};

struct PresentResult {
    struct Button {
        // No member initialiser: the enclosing variant must see this type as
        // default-constructible while PresentResult is still incomplete.
        std::size_t index;
        friend bool operator==(const Button&, const Button&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Files {
        std::vector<std::string> paths;
        friend bool operator==(const Files&, const Files&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Button, Text, Files, Cancelled> value;
    // Whether the dialog's check box was ticked when it was answered.
    bool checked = false;

    static PresentResult cancelled() { return { Cancelled {} }; }
    // 1 Button(value), 2 Text(text), 3 Files(text split at unit separators,
    // empty pieces dropped), anything else Cancelled.
    static PresentResult decode(std::uint32_t code, std::uint64_t value, std::string_view text);

    friend bool operator==(const PresentResult&, const PresentResult&) = default;
};

// Where dialogs put temporary files: this thread's override when set, else
// the process's private 0700 temporary directory (empty when it cannot be made).
std::filesystem::path app_temp_dir();
void set_app_temp_dir_override(std::optional<std::filesystem::path> dir);

} // namespace zub_spec::present

namespace zub_spec {
using present::PresentResult;
using present::PresentSpec;
} // namespace zub_spec
