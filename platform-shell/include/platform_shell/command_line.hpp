#pragma once

// What a launch's command line asks before anything opens: the usage and the
// version are printed, an unknown option refused, all without a display.

#include <optional>
#include <string>
#include <vector>

namespace platform_shell {

struct Answer {
    int status = 0;
    std::string out; // for standard output
    std::string err; // for standard error
};

// The answer that ends the launch, or none when the browser is to run.
std::optional<Answer> answer_command_line(const std::vector<std::string>& args, const std::string& version);

} // namespace platform_shell
