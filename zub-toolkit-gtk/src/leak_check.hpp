#pragma once

// Under the leak checker, what GTK and the libraries below it set up once for
// the whole process is theirs. Where the checker's record of such a block
// names no frame of theirs (libraries built without frame pointers, or one
// unloaded before the check), it is left out of the check where it is made.

namespace zub_toolkit_gtk::leak_check {

// gtk_init, with what this thread allocates inside it left out of the check:
// GTK opens the display there and prepares GL, whose driver keeps what it
// allocates and is unloaded before the check. Nothing of ours runs inside.
void init_gtk();

} // namespace zub_toolkit_gtk::leak_check
