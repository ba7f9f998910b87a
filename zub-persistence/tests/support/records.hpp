#pragma once

// The engine tests' own two record types: visited pages with their counts,
// and pins kept in an order.

#include <zub_model/record.hpp>
#include <zub_persistence/model.hpp>

namespace test_support {

using namespace zub_persistence;

struct VisitedPage {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::int64_t visits = 0;
    std::int64_t typed = 0;
    std::int64_t last_visit = 0;
    std::int64_t first_visit = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "visited",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "url", "url", StorageType::Text, true, true, false, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "visits", "visits", StorageType::Integer, true, false, false, false },
                { "typed", "typed", StorageType::Integer, true, false, false, false },
                { "last_visit", "last_visit", StorageType::Integer, true, false, true, false },
                { "first_visit", "first_visit", StorageType::Integer, true, false, false, false },
            },
            "id", {}, {}, {}, 0x5A17C0DE2E4F9B31ull,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &VisitedPage::id), zub_model::field("url", &VisitedPage::url),
        zub_model::field("title", &VisitedPage::title), zub_model::field("visits", &VisitedPage::visits), zub_model::field("typed", &VisitedPage::typed),
        zub_model::field("last_visit", &VisitedPage::last_visit), zub_model::field("first_visit", &VisitedPage::first_visit));
    std::vector<Value> to_row() const
    {
        return { to_value(id), to_value(url), to_value(title), to_value(visits), to_value(typed), to_value(last_visit), to_value(first_visit) };
    }
    static std::vector<Value> default_row() { return VisitedPage {}.to_row(); }
    static DbResult<VisitedPage> from_row(const Row& row)
    {
        VisitedPage p;
        ZUB_TRY(read_field(row, 0, p.id));
        ZUB_TRY(read_field(row, 1, p.url));
        ZUB_TRY(read_field(row, 2, p.title));
        ZUB_TRY(read_field(row, 3, p.visits));
        ZUB_TRY(read_field(row, 4, p.typed));
        ZUB_TRY(read_field(row, 5, p.last_visit));
        ZUB_TRY(read_field(row, 6, p.first_visit));
        return p;
    }
    bool operator==(const VisitedPage&) const = default;
};

struct Pin {
    std::uint64_t id = 0;
    std::string url;
    std::string title;
    std::int64_t position = 0;
    std::int64_t added = 0;

    static const TableDecl& declaration()
    {
        static const TableDecl decl {
            "pins",
            {
                { "id", "id", StorageType::Integer, true, false, false, false },
                { "url", "url", StorageType::Text, true, false, true, false },
                { "title", "title", StorageType::Text, true, false, false, false },
                { "position", "position", StorageType::Integer, true, false, true, false },
                { "added", "added", StorageType::Integer, true, false, false, false },
            },
            "id", {}, {}, {}, 0x71D3A6F08B2C45E9ull,
        };
        return decl;
    }
    std::uint64_t key() const { return id; }
    std::uint64_t handle() const { return id; }
    static constexpr auto fields = zub_model::fields(zub_model::field("id", &Pin::id), zub_model::field("url", &Pin::url),
        zub_model::field("title", &Pin::title), zub_model::field("position", &Pin::position), zub_model::field("added", &Pin::added));
    std::vector<Value> to_row() const { return { to_value(id), to_value(url), to_value(title), to_value(position), to_value(added) }; }
    static std::vector<Value> default_row() { return Pin {}.to_row(); }
    static DbResult<Pin> from_row(const Row& row)
    {
        Pin b;
        ZUB_TRY(read_field(row, 0, b.id));
        ZUB_TRY(read_field(row, 1, b.url));
        ZUB_TRY(read_field(row, 2, b.title));
        ZUB_TRY(read_field(row, 3, b.position));
        ZUB_TRY(read_field(row, 4, b.added));
        return b;
    }
    bool operator==(const Pin&) const = default;
};

static_assert(Model<VisitedPage>);
static_assert(Model<Pin>);

} // namespace test_support
