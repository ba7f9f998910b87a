#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <zub_base/memory.hpp>

namespace {

TEST(Prefault, KeepsWhatTheMemoryHolds)
{
    std::vector<unsigned char> buffer(1 << 20);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 7);
    zub_base::memory::prefault(buffer.data(), buffer.size());
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 7)) << i;
}

TEST(Prefault, MakesFreshPagesPresent)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = 64 * page;
    void* fresh = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    std::vector<unsigned char> resident(64);
    ASSERT_EQ(mincore(fresh, size, resident.data()), 0);
    EXPECT_EQ(resident[10] & 1, 0) << "an untouched page is not present yet";
    // From inside the first page to inside the last: only the whole pages between.
    zub_base::memory::prefault(static_cast<char*>(fresh) + 1, size - 2);
    ASSERT_EQ(mincore(fresh, size, resident.data()), 0);
    EXPECT_EQ(resident[0] & 1, 0) << "a page only partly inside is left alone";
    for (std::size_t i = 1; i + 1 < resident.size(); ++i)
        EXPECT_EQ(resident[i] & 1, 1) << "page " << i;
    EXPECT_EQ(resident[63] & 1, 0);
    EXPECT_EQ(static_cast<unsigned char*>(fresh)[page * 5], 0) << "fresh pages read as zero";
    munmap(fresh, size);
}

// The VmFlags of the mapping that holds the address, from /proc/self/smaps.
std::string flags_of_mapping(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> begin >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = begin <= at && at < end;
            continue;
        }
        if (inside && line.starts_with("VmFlags:"))
            return line;
    }
    return {};
}

TEST(PreferLargePages, AsksOnlyForTheWholeLargePagesInside)
{
    const std::size_t large = std::size_t { 2 } << 20;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 5 * large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* base = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(mapped) + large - 1) & ~(large - 1));
    for (std::size_t i = 0; i < 3 * large; i += page)
        base[i] = static_cast<unsigned char>(i / page);
    // From one page into the first large page to one page into the fourth: the second and third are asked for.
    zub_base::memory::prefer_large_pages(base + page, 3 * large);
    for (std::size_t i = 0; i < 3 * large; i += page)
        ASSERT_EQ(base[i], static_cast<unsigned char>(i / page)) << i;
    std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
    if (thp) {
        EXPECT_EQ(flags_of_mapping(base).find(" hg"), std::string::npos) << "a large page only partly inside is left alone";
        EXPECT_NE(flags_of_mapping(base + large).find(" hg"), std::string::npos);
        EXPECT_NE(flags_of_mapping(base + 3 * large - 1).find(" hg"), std::string::npos);
        EXPECT_EQ(flags_of_mapping(base + 3 * large).find(" hg"), std::string::npos);
    }
    // Below one large page nothing is asked for.
    zub_base::memory::prefer_large_pages(base + 3 * large, large - 1);
    if (thp) {
        EXPECT_EQ(flags_of_mapping(base + 3 * large).find(" hg"), std::string::npos);
    }
    munmap(mapped, 5 * large);
}

} // namespace
