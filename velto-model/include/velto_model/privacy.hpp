#pragma once

namespace velto_model {

// Whether a tab is private: private tabs leave no history, session or closed-tab trace.
enum class Privacy : bool { Normal, Private };

} // namespace velto_model
