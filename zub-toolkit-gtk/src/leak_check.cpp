#include "leak_check.hpp"

#include <gtk/gtk.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zub_toolkit_gtk::leak_check {

#if defined(__SANITIZE_ADDRESS__)

namespace {

// What the libraries' constructors allocate before the program starts is
// theirs for the process: GLib's quark table, for one, drops each block it
// outgrows unfreed so that its readers need no lock. The program's
// pre-initialiser runs before them and its first initialiser after them.
void before_the_libraries() { __lsan_disable(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const pause_before_the_libraries)() = before_the_libraries;
[[gnu::constructor(101)]] void after_the_libraries() { __lsan_enable(); }

} // namespace

void init_gtk()
{
    __lsan::ScopedDisabler process_long;
    gtk_init();
}

#else

void init_gtk() { gtk_init(); }

#endif

} // namespace zub_toolkit_gtk::leak_check
