#include "wal_check.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <zub_base/log.hpp>

namespace zub_persistence::detail {

namespace {

constexpr std::string_view TARGET = "zub_persistence::wal";
constexpr std::size_t HEADER = 32, FRAME_HEADER = 24;

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t { p[0] } << 24 | std::uint32_t { p[1] } << 16 | std::uint32_t { p[2] } << 8 | p[3];
}
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t { p[3] } << 24 | std::uint32_t { p[2] } << 16 | std::uint32_t { p[1] } << 8 | p[0];
}

struct Checksum {
    std::uint32_t s1 = 0, s2 = 0;
    bool operator==(const Checksum&) const = default;
};

// SQLite's running sum over 32-bit words in the byte order the magic names.
Checksum add(Checksum c, const std::uint8_t* data, std::size_t n, bool big_endian)
{
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint32_t x0 = big_endian ? be32(data + i) : le32(data + i);
        std::uint32_t x1 = big_endian ? be32(data + i + 4) : le32(data + i + 4);
        c.s1 += x0 + c.s2;
        c.s2 += x1 + c.s1;
    }
    return c;
}

Checksum stored(const std::uint8_t* p) { return { be32(p), be32(p + 4) }; }

// A log is one generation from one reset to the next: its path and the
// header's checkpoint sequence and salts. Every connection of a start opens
// the same damaged generation (each sees other frame counts once the first
// has written), and it is said and copied for the first of them alone.
bool first_report(const std::filesystem::path& wal, std::span<const std::uint8_t> bytes)
{
    static std::mutex lock;
    static std::set<std::string> said;
    std::error_code ignored;
    std::string key = std::filesystem::weakly_canonical(wal, ignored).string();
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(bytes.data()) + 12, 12);
    std::lock_guard held(lock);
    return said.insert(std::move(key)).second;
}

} // namespace

std::optional<WalDamage> inspect_wal(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < HEADER)
        return std::nullopt;
    const std::uint8_t* h = bytes.data();
    std::uint32_t magic = be32(h);
    if ((magic & 0xFFFFFFFE) != 0x377F0682 || be32(h + 4) != 3007000)
        return std::nullopt;
    bool big_endian = (magic & 1) != 0;
    std::uint32_t page = be32(h + 8);
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0)
        return std::nullopt;
    std::uint32_t salt1 = be32(h + 16), salt2 = be32(h + 20);
    const std::size_t frame_size = FRAME_HEADER + page;
    const std::size_t count = (bytes.size() - HEADER) / frame_size;

    auto frame_at = [&](std::size_t i) { return h + HEADER + i * frame_size; };
    // The frame's own checksum, continued from the one stored before it.
    auto holds = [&](std::size_t i, Checksum before) {
        const std::uint8_t* f = frame_at(i);
        if (be32(f) == 0 || be32(f + 8) != salt1 || be32(f + 12) != salt2)
            return false;
        Checksum c = add(before, f, 8, big_endian);
        c = add(c, f + FRAME_HEADER, page, big_endian);
        return c == stored(f + 16);
    };

    // What SQLite replays: frames up to the last commit before the first that fails.
    bool header_holds = add({}, h, 24, big_endian) == stored(h + 24);
    std::size_t first_bad = 0, replayed = 0;
    if (header_holds) {
        Checksum running = stored(h + 24);
        for (; first_bad < count && holds(first_bad, running); ++first_bad) {
            running = stored(frame_at(first_bad) + 16);
            if (be32(frame_at(first_bad) + 4) != 0)
                replayed = first_bad + 1;
        }
    }
    // Intact frames of the same log after that point mean damage, not a torn last write.
    std::size_t last_intact = 0;
    bool intact_after = false;
    for (std::size_t i = header_holds ? first_bad + 1 : 0; i < count; ++i) {
        Checksum before = i == 0 ? stored(h + 24) : stored(frame_at(i - 1) + 16);
        if (holds(i, before)) {
            last_intact = i;
            intact_after = true;
        }
    }
    if (!intact_after)
        return std::nullopt;
    return WalDamage { last_intact + 1, last_intact + 1 - replayed };
}

void keep_damaged_wal(const std::string& database)
{
    namespace fs = std::filesystem;
    const fs::path wal = database + "-wal";
    std::error_code error;
    if (!fs::is_regular_file(wal, error))
        return;
    std::ifstream in(wal, std::ios::binary);
    std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (!in.eof() && in.fail()) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                             fmt::format("{} could not be read to check its frames", wal.string()));
        return;
    }
    auto damage = inspect_wal(bytes);
    if (!damage || !first_report(wal, bytes))
        return;
    // An older copy is kept too.
    fs::path copy = database + "-wal.corrupt";
    for (int n = 2; fs::exists(copy, error) && n < 1000; ++n)
        copy = fmt::format("{}-wal.corrupt.{}", database, n);
    fs::copy_file(wal, copy, fs::copy_options::none, error);
    std::string kept = error ? fmt::format("it could not be copied aside ({})", error.message())
                             : fmt::format("a copy is kept as {}", copy.string());
    zub_base::log::write(zub_base::log::Level::Error, TARGET,
                         fmt::format("{} is damaged: {} of its {} frames are lost although intact frames follow the "
                                     "damage; {}",
                                     wal.string(), damage->lost, damage->frames, kept));
}

} // namespace zub_persistence::detail
