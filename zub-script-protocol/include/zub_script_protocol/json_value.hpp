#pragma once

// A JSON value carried through the protocol's types as its compact text, so
// that no JSON library shows in the interface. The protocol's own readers and
// writers are the only producers; a value is always one well-formed JSON text.

#include <map>
#include <string>

namespace zub_script_protocol {

struct JsonValue {
    std::string text = "null";
    friend bool operator==(const JsonValue&, const JsonValue&) = default;
};

// Argument values by name; iterated in sorted name order.
using Args = std::map<std::string, JsonValue>;

} // namespace zub_script_protocol
