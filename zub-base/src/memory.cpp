#include <zub_base/memory.hpp>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace zub_base::memory {

namespace {

// Gives `advice` for the pages of size `page` that lie wholly inside the range.
[[maybe_unused]] void advise_whole_pages(void* data, std::size_t size, std::uintptr_t page, int advice)
{
    auto at = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = (at + page - 1) & ~(page - 1);
    std::uintptr_t end = (at + size) & ~(page - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

} // namespace

void prefault(void* data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto PAGE = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Below a few pages the call costs more than the faults it spares.
    if (size >= 4 * PAGE)
        advise_whole_pages(data, size, PAGE, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

void prefer_large_pages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    // The size of the pages a single page-table entry one level up maps on x86-64 and arm64.
    constexpr std::uintptr_t LARGE = std::uintptr_t { 2 } << 20;
    if (size >= LARGE)
        advise_whole_pages(data, size, LARGE, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace zub_base::memory
