#include <platform_shell/shell.h>

int main()
{
    zub_main();
    return 0;
}
