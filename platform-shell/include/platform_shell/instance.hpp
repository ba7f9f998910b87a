#pragma once

// Which running browser a launch belongs to: one instance per profile, the
// profile being the data folder the launch would use.

#include <string>

namespace platform_shell {

// The application id of this launch's instance: the bundle identifier for
// the profile in the user's standard data folder, else the identifier
// followed by ".Profile" and 16 hexadecimal digits naming the profile's folder.
std::string instance_id();

} // namespace platform_shell
