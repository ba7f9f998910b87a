#pragma once

// Shared inside the interpreter's branches.

#include <optional>
#include <string>
#include <string_view>

#include <zub_core/tree/access.hpp>
#include <zub_script/helpers.hpp>
#include <zub_script_protocol/format.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script::steps {

// A text in the failure texts' quoted form.
inline std::string quote(std::string_view text) { return zub_script_protocol::format::quoted(text); }
using zub_script_protocol::Texts;

// The node of an identifier without a failure reply.
std::optional<RNode> lookup(std::string_view id);

// Flushes, then fails "ui transitions still settling" (retryable) while the
// interface is not idle.
zub_base::Result<void, Reply> settle_gate();

// The node's centre in its own coordinates; (0, 0) without a frame.
std::pair<double, double> centre_of(RNode node);

// Queues one event and flushes.
void queue(RNode node, zub_spec::Event event);

// Unwraps a Result<T, Reply> inside a branch that answers a Reply.
#define ZUB_STEP_TRY(expression)                                                                                      \
    __extension__({                                                                                                    \
        auto _zub_step_result = (expression);                                                                          \
        if (_zub_step_result.is_error())                                                                               \
            return _zub_step_result.release_error();                                                                   \
        _zub_step_result.release_value();                                                                              \
    })

} // namespace zub_script::steps
