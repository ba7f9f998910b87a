#pragma once

// The pages' script messages between the web process and the view: the
// bridge calls FUNCTION with its envelope, and the view hears MESSAGE, with
// the parameters (name, payload, the sending frame's origin, main frame),
// and replies with an optional answer text.

namespace zub_frame_messages {

inline constexpr const char* FUNCTION = "__zubSend";
inline constexpr const char* MESSAGE = "zub-script-message";

// Defines the function in every frame of this web process.
void connect();

} // namespace zub_frame_messages
