#pragma once

// Reading requests and steps, and the value form of a step that scripts use.
// A member given twice anywhere in the text is an error ("duplicate field").

#include <string>
#include <string_view>

#include <zub_base/result.hpp>
#include <zub_script_protocol/json_value.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script_protocol {

struct Request {
    std::string token;
    Step step;
};

// Exactly one JSON object; anything but white space after it is an error.
zub_base::Result<Request, std::string> read_request(std::string_view text);

// A step from its JSON text (the value form, or a request's "step" member).
zub_base::Result<Step, std::string> read_step(std::string_view json_text);

// The value form: "op" and every field, members in sorted name order, an
// absent optional field as null, a number that is not finite as null.
JsonValue step_value(const Step& step);

} // namespace zub_script_protocol
