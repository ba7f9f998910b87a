#include "heap.hpp"

#include <malloc.h>

#include <atomic>

namespace zub_toolkit_gtk::heap {

namespace {

std::atomic<int> mmap_threshold { 0 };
std::atomic<int> trim_threshold { 0 };
std::atomic<unsigned> trims { 0 };

} // namespace

Asked asked() { return Asked { mmap_threshold.load(), trim_threshold.load(), trims.load() }; }

void set_mmap_threshold(int bytes)
{
    ::mallopt(M_MMAP_THRESHOLD, bytes);
    mmap_threshold = bytes;
}

void set_trim_threshold(int bytes)
{
    ::mallopt(M_TRIM_THRESHOLD, bytes);
    trim_threshold = bytes;
}

void trim()
{
    ::malloc_trim(0);
    ++trims;
}

} // namespace zub_toolkit_gtk::heap
