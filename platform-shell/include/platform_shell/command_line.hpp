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

// Answers this process's own command line and exits when that ends the
// launch. The program's `main` asks it before `zub_main`; a test that starts
// the browser from its entry has a command line of its own.
void answer_this_command_line();

} // namespace platform_shell
