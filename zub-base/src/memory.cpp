#include <zub_base/memory.hpp>

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace zub_base::memory {

void prefault(void* data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const auto PAGE = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Below a few pages the call costs more than the faults it spares.
    if (size < 4 * PAGE)
        return;
    auto at = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = (at + PAGE - 1) & ~(PAGE - 1);
    std::uintptr_t end = (at + size) & ~(PAGE - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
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
    if (size < LARGE)
        return;
    auto at = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t begin = (at + LARGE - 1) & ~(LARGE - 1);
    std::uintptr_t end = (at + size) & ~(LARGE - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace zub_base::memory
