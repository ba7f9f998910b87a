#pragma once

// The application's entry into the framework, and small process-level helpers.

#include <optional>
#include <string>
#include <string_view>

#include <zub_core/launch/launch.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/toolkit.hpp>

namespace zub {

using zub_core::Backend;
using zub_core::RootFn;

// Prepares the automation layer, the launch locales, the navigation store,
// the catalogs and the title, then runs the framework's launch routine.
// Returns after the run loop has ended and DidExit was delivered.
void launch(Backend backend, zub_spec::WindowOptions options, RootFn root);

// The variable as text; none when unset or not valid UTF-8.
std::optional<std::string> env(const char* name);

// Navigation state kept in the preferences under "zub.nav." and the key.
class PrefsNavStore {
public:
    std::optional<std::string> load(std::string_view key) const;
    void save(std::string_view key, std::string_view value) const;
};

namespace prefs {
void install_nav_store();
} // namespace prefs

// Plays a YAML automation script on a thread of its own (main thread only);
// nothing, or why it does not play.
std::optional<std::string> play_script(std::string_view yaml);

// The installed tree's answers; each stops without a tree.
zub_spec::Support window_image_support();
struct WindowImage {
    enum class Kind { Window, WindowWithChrome };
    static zub_spec::SnapshotResult capture(Kind kind);
};
zub_spec::Modifiers modifiers();

} // namespace zub
