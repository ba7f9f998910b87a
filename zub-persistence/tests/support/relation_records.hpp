#pragma once

// Three record types joined by relations: folders hold items (a to-one
// relation through the item's nullable "folder" column, ordered by "rank"),
// and items carry tags (a join relation).

#include <zub_model/record.hpp>
#include <zub_persistence/model.hpp>

namespace test_support {

using namespace zub_persistence;

struct Folder {
    std::uint64_t id = 0;
    std::string name;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "folders",
            { { "id", "id", StorageType::Integer, true, false, false, false }, { "name", "name", StorageType::Text, true, false, false, false } },
            "id", {}, {}, {}, 0,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &Folder::id), zub_model::field("name", &Folder::name));
    std::vector<Value> to_row() const { return { to_value(id), to_value(name) }; }
    static std::vector<Value> default_row() { return Folder {}.to_row(); }
    static DbResult<Folder> from_row(const Row& row)
    {
        Folder f;
        ZUB_TRY(read_field(row, 0, f.id));
        ZUB_TRY(read_field(row, 1, f.name));
        return f;
    }
    bool operator==(const Folder&) const = default;
};

struct Item {
    std::uint64_t id = 0;
    std::uint64_t folder = 0; // 0: in no folder (NULL in the file)
    std::string title;
    double rank = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "items",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "folder_id", "folder", StorageType::Integer, false, false, false, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "rank", "rank", StorageType::Real, true, false, false, false },
            },
            "id", {}, {}, {}, 0,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &Item::id), zub_model::field("folder", &Item::folder),
        zub_model::field("title", &Item::title), zub_model::field("rank", &Item::rank));
    std::vector<Value> to_row() const { return { to_value(id), folder ? to_value(folder) : Value::null(), to_value(title), to_value(rank) }; }
    static std::vector<Value> default_row() { return Item {}.to_row(); }
    static DbResult<Item> from_row(const Row& row)
    {
        Item i;
        ZUB_TRY(read_field(row, 0, i.id));
        if (!row.get(1).is_null())
            ZUB_TRY(read_field(row, 1, i.folder));
        ZUB_TRY(read_field(row, 2, i.title));
        ZUB_TRY(read_field(row, 3, i.rank));
        return i;
    }
    bool operator==(const Item&) const = default;
};

struct Tag {
    std::uint64_t id = 0;
    std::string label;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "tags",
            { { "id", "id", StorageType::Integer, true, false, false, false }, { "label", "label", StorageType::Text, true, false, false, false } },
            "id", {}, {}, {}, 0,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &Tag::id), zub_model::field("label", &Tag::label));
    std::vector<Value> to_row() const { return { to_value(id), to_value(label) }; }
    static std::vector<Value> default_row() { return Tag {}.to_row(); }
    static DbResult<Tag> from_row(const Row& row)
    {
        Tag t;
        ZUB_TRY(read_field(row, 0, t.id));
        ZUB_TRY(read_field(row, 1, t.label));
        return t;
    }
    bool operator==(const Tag&) const = default;
};

static_assert(Model<Folder> && Model<Item> && Model<Tag>);

} // namespace test_support
