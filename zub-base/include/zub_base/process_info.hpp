#pragma once

// What the running process can learn about itself.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zub_base {

// The processors this process may run on (its affinity mask, else the
// machine's count); none when neither can be determined.
std::optional<std::size_t> available_parallelism();

// The folder holding the running executable; none when it cannot be determined.
std::optional<std::filesystem::path> executable_dir();

// The path under the executable's folder when something exists there (an
// installed program's own files), else `fallback` (where the build put it).
std::filesystem::path beside_executable(const std::filesystem::path& relative, const std::filesystem::path& fallback);

// The process's command line, program name first; empty when it cannot be read.
std::vector<std::string> process_arguments();

// Names the calling thread for the kernel, which keeps the first 15 bytes of a
// name and refuses a longer one; logs keep the whole name.
void name_current_thread(std::string_view name);

} // namespace zub_base
