#include <gtest/gtest.h>

#include <cstring>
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

} // namespace
