#pragma once

// A record type whose title and body are kept in a full-text index.

#include <zub_model/record.hpp>
#include <zub_persistence/model.hpp>

namespace test_support {

using namespace zub_persistence;

struct Note {
    std::uint64_t id = 0;
    std::string title;
    std::string body;
    std::int64_t stars = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "notes",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "body", "body", StorageType::Text, true, false, false, false },
                { "stars", "stars", StorageType::Integer, true, false, false, false },
            },
            "id", {}, {}, { "title", "body" }, 0,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &Note::id), zub_model::field("title", &Note::title), zub_model::field("body", &Note::body),
        zub_model::field("stars", &Note::stars));
    std::vector<Value> to_row() const { return { to_value(id), to_value(title), to_value(body), to_value(stars) }; }
    static std::vector<Value> default_row() { return Note {}.to_row(); }
    static DbResult<Note> from_row(const Row& row)
    {
        Note n;
        ZUB_TRY(read_field(row, 0, n.id));
        ZUB_TRY(read_field(row, 1, n.title));
        ZUB_TRY(read_field(row, 2, n.body));
        ZUB_TRY(read_field(row, 3, n.stars));
        return n;
    }
    bool operator==(const Note&) const = default;
};

static_assert(Model<Note>);

} // namespace test_support
