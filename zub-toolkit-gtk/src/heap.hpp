#pragma once

// What the toolkit asks of malloc, noted as it asks. Under the sanitizers
// malloc is theirs and takes none of it; what was asked is then all there is
// to look at.

namespace zub_toolkit_gtk::heap {

struct Asked {
    int mmap_threshold = 0; // bytes; 0 while never asked
    int trim_threshold = 0;
    unsigned trims = 0;
};

// What was last asked, on any thread.
Asked asked();

void set_mmap_threshold(int bytes);
void set_trim_threshold(int bytes);
// Gives the heaps' free pages back to the system.
void trim();

} // namespace zub_toolkit_gtk::heap
