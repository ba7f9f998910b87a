#include <platform_shell/command_line.hpp>
#include <platform_shell/shell.h>

int main()
{
    platform_shell::answer_this_command_line();
    zub_main();
    return 0;
}
