#include <zubapp/store.hpp>

namespace zubapp::store {

using zub_persistence::read_field;
using zub_persistence::StorageType;
using zub_persistence::to_value;

const TableDecl& HistoryPage::declaration()
{
    static const TableDecl decl {
        .table = "history",
        .columns = {
            { .name = "id", .field = "id", .type = StorageType::Integer, .not_null = true },
            { .name = "url", .field = "url", .type = StorageType::Text, .not_null = true, .unique = true },
            { .name = "title", .field = "title", .type = StorageType::Text, .not_null = true },
            { .name = "visits", .field = "visits", .type = StorageType::Integer, .not_null = true },
            { .name = "typed", .field = "typed", .type = StorageType::Integer, .not_null = true },
            { .name = "last_visit",
              .field = "last_visit",
              .type = StorageType::Integer,
              .not_null = true,
              .indexed = true },
            { .name = "first_visit", .field = "first_visit", .type = StorageType::Integer, .not_null = true },
        },
        .key = "id",
        .index_sets = {},
        .unique_sets = {},
        .fts_columns = {},
        .fingerprint_seed = 0x3DC2BE5D67409070ull,
    };
    return decl;
}

std::vector<Value> HistoryPage::default_row() { return HistoryPage {}.to_row(); }

std::vector<Value> HistoryPage::to_row() const
{
    return { to_value(id), to_value(url), to_value(title), to_value(visits),
             to_value(typed), to_value(last_visit), to_value(first_visit) };
}

DbResult<HistoryPage> HistoryPage::from_row(const Row& row)
{
    HistoryPage p;
    ZUB_TRY(read_field(row, 0, p.id));
    ZUB_TRY(read_field(row, 1, p.url));
    ZUB_TRY(read_field(row, 2, p.title));
    ZUB_TRY(read_field(row, 3, p.visits));
    ZUB_TRY(read_field(row, 4, p.typed));
    ZUB_TRY(read_field(row, 5, p.last_visit));
    ZUB_TRY(read_field(row, 6, p.first_visit));
    return p;
}

const TableDecl& Bookmark::declaration()
{
    static const TableDecl decl {
        .table = "bookmarks",
        .columns = {
            { .name = "id", .field = "id", .type = StorageType::Integer, .not_null = true },
            { .name = "url", .field = "url", .type = StorageType::Text, .not_null = true, .indexed = true },
            { .name = "title", .field = "title", .type = StorageType::Text, .not_null = true },
            { .name = "position",
              .field = "position",
              .type = StorageType::Integer,
              .not_null = true,
              .indexed = true },
            { .name = "added", .field = "added", .type = StorageType::Integer, .not_null = true },
        },
        .key = "id",
        .index_sets = {},
        .unique_sets = {},
        .fts_columns = {},
        .fingerprint_seed = 0x968010635285B6ACull,
    };
    return decl;
}

std::vector<Value> Bookmark::default_row() { return Bookmark {}.to_row(); }

std::vector<Value> Bookmark::to_row() const
{
    return { to_value(id), to_value(url), to_value(title), to_value(position), to_value(added) };
}

DbResult<Bookmark> Bookmark::from_row(const Row& row)
{
    Bookmark b;
    ZUB_TRY(read_field(row, 0, b.id));
    ZUB_TRY(read_field(row, 1, b.url));
    ZUB_TRY(read_field(row, 2, b.title));
    ZUB_TRY(read_field(row, 3, b.position));
    ZUB_TRY(read_field(row, 4, b.added));
    return b;
}

static_assert(zub_persistence::Model<HistoryPage>);
static_assert(zub_persistence::Model<Bookmark>);

} // namespace zubapp::store
