#pragma once

// Automation scripts as YAML documents: a mapping whose `flow` key holds the
// steps, each a single-key mapping from the operation's name to its
// parameters. Reading goes YAML → JSON values → steps and stops at the first
// problem with one message; writing cannot fail and always gives the same
// layout: block style, `- ` in the first column for every step, the step's
// parameters on their own lines below it, keys in sorted order everywhere.
// Plain scalars follow the YAML 1.2 core schema ("yes" is text).

#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_script_protocol/json_value.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script_protocol::format {

enum class FailurePolicy : std::uint8_t { Continue, Stop };

struct FormatError {
    std::string message;
    friend bool operator==(const FormatError&, const FormatError&) = default;
};

struct ScriptStep {
    Step step;
    // Keys of the step's parameters that are not fields of the step
    // (skip_on, only_on, animation, native, or anything else), kept for writing.
    Args options;

    // A step entry in the single-key form, or already in the protocol form (with `op`).
    static zub_base::Result<ScriptStep, std::string> from_value(const JsonValue& value);
    // The options and the step's fields, `op` included.
    JsonValue to_value() const;

    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct Script {
    std::vector<ScriptStep> flow;
    FailurePolicy on_failure = FailurePolicy::Continue;
    // Top-level keys other than flow and on_failure, given back by writing.
    Args extra;

    static zub_base::Result<Script, FormatError> from_yaml(std::string_view text);
    std::string to_yaml() const;

    friend bool operator==(const Script&, const Script&) = default;
};

// The single-key form's parameters as the step's fields with `op`.
zub_base::Result<JsonValue, std::string> normalize_entry(const JsonValue& entry);
// What the protocol writes for the step: always an object with `op`.
JsonValue protocol_fields(const Step& step);

std::string steps_to_yaml(const std::vector<Step>& steps);
zub_base::Result<std::vector<Step>, std::string> steps_from_yaml(std::string_view text);

} // namespace zub_script_protocol::format
