#pragma once

// SQLite replays a write-ahead log up to its first frame whose checksum
// fails and forgets the rest without a word, and the next write overwrites
// them. Before a database is opened its log is read here: when a damaged
// frame has intact frames after it, the log is copied aside and the loss is
// logged, so the rows it held can still be recovered by hand.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zub_persistence::detail {

struct WalDamage {
    std::uint64_t frames = 0; // frames of the log's current generation
    std::uint64_t lost = 0; // of them, the ones SQLite will not replay although later ones are intact
};

// None for a log that SQLite replays whole (a torn last frame included) or
// that is no log at all.
std::optional<WalDamage> inspect_wal(std::span<const std::uint8_t> bytes);

// Checks "<database>-wal" and keeps a damaged one as "<database>-wal.corrupt".
void keep_damaged_wal(const std::string& database);

} // namespace zub_persistence::detail
