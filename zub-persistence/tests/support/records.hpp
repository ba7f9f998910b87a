#pragma once

// The engine tests' own two record types: tracks with their play counts,
// and cues kept in an order.

#include <zub_model/record.hpp>
#include <zub_persistence/model.hpp>

namespace test_support {

using namespace zub_persistence;

struct Track {
    std::uint64_t id = 0;
    std::string path;
    std::string title;
    std::int64_t plays = 0;
    std::int64_t skips = 0;
    std::int64_t last_played = 0;
    std::int64_t first_played = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "tracks",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "path", "path", StorageType::Text, true, true, false, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "plays", "plays", StorageType::Integer, true, false, false, false },
                { "skips", "skips", StorageType::Integer, true, false, false, false },
                { "last_played", "last_played", StorageType::Integer, true, false, true, false },
                { "first_played", "first_played", StorageType::Integer, true, false, false, false },
            },
            "id",
            {},
            {},
            {},
            0x5A17C0DE2E4F9B31ull,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(
        zub_model::field("id", &Track::id), zub_model::field("path", &Track::path),
        zub_model::field("title", &Track::title), zub_model::field("plays", &Track::plays),
        zub_model::field("skips", &Track::skips), zub_model::field("last_played", &Track::last_played),
        zub_model::field("first_played", &Track::first_played));
    std::vector<Value> to_row() const
    {
        return { to_value(id),    to_value(path),        to_value(title),       to_value(plays),
                 to_value(skips), to_value(last_played), to_value(first_played) };
    }
    static std::vector<Value> default_row() { return Track {}.to_row(); }
    static DbResult<Track> from_row(const Row& row)
    {
        Track p;
        ZUB_TRY(read_field(row, 0, p.id));
        ZUB_TRY(read_field(row, 1, p.path));
        ZUB_TRY(read_field(row, 2, p.title));
        ZUB_TRY(read_field(row, 3, p.plays));
        ZUB_TRY(read_field(row, 4, p.skips));
        ZUB_TRY(read_field(row, 5, p.last_played));
        ZUB_TRY(read_field(row, 6, p.first_played));
        return p;
    }
    bool operator==(const Track&) const = default;
};

struct Cue {
    std::uint64_t id = 0;
    std::string path;
    std::string title;
    std::int64_t place = 0;
    std::int64_t queued_at = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "cues",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "path", "path", StorageType::Text, true, false, true, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "place", "place", StorageType::Integer, true, false, true, false },
                { "queued_at", "queued_at", StorageType::Integer, true, false, false, false },
            },
            "id",
            {},
            {},
            {},
            0x71D3A6F08B2C45E9ull,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(
        zub_model::field("id", &Cue::id), zub_model::field("path", &Cue::path), zub_model::field("title", &Cue::title),
        zub_model::field("place", &Cue::place), zub_model::field("queued_at", &Cue::queued_at));
    std::vector<Value> to_row() const
    {
        return { to_value(id), to_value(path), to_value(title), to_value(place), to_value(queued_at) };
    }
    static std::vector<Value> default_row() { return Cue {}.to_row(); }
    static DbResult<Cue> from_row(const Row& row)
    {
        Cue b;
        ZUB_TRY(read_field(row, 0, b.id));
        ZUB_TRY(read_field(row, 1, b.path));
        ZUB_TRY(read_field(row, 2, b.title));
        ZUB_TRY(read_field(row, 3, b.place));
        ZUB_TRY(read_field(row, 4, b.queued_at));
        return b;
    }
    bool operator==(const Cue&) const = default;
};

// A track played once, its times following its id.
inline Track sample_track(std::uint64_t id, std::string title = "t")
{
    return Track {
        id, "https://example.org/" + std::to_string(id), std::move(title), 1, 0, 100 + static_cast<std::int64_t>(id), 50
    };
}

// A track of a large library, as the benchmarks fill it: titled after its id.
inline Track library_track(std::uint64_t id)
{
    return Track { id,
                   "https://example.org/page/" + std::to_string(id),
                   "Title of page " + std::to_string(id),
                   static_cast<std::int64_t>(id % 13),
                   0,
                   1700000000 + static_cast<std::int64_t>(id),
                   1600000000 };
}

static_assert(Model<Track>);
static_assert(Model<Cue>);

} // namespace test_support
