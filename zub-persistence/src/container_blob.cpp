// Reading lazily stored blobs through the container's cache.

#include <fmt/format.h>

#include "container_inner.hpp"

namespace zub_persistence {

namespace {

struct Target {
    std::string tail; // "{column} FROM {table} WHERE {condition}" without the column
    std::string table;
    std::string condition;
    std::vector<Value> params;
};

std::optional<Target> target_of(ContainerInner& in, std::uint64_t store, std::uint64_t row)
{
    auto tables = in.tables.borrow("the tables registry");
    auto it = tables->find(store);
    if (it == tables->end())
        return std::nullopt;
    auto [cond, params] = it->second.key_filter(row);
    return Target { {}, it->second.sql_name.sql(), std::move(cond), std::move(params) };
}

Bytes bytes_of(const Value& v) { return v.is_blob() ? v.blob_unchecked() : Bytes(); }

} // namespace

namespace {
DbStatus save_first(ModelContainer& c)
{
    if (c.live() && c.has_unsaved_edits())
        return c.save();
    return {};
}
} // namespace

DbResult<SharedBytes> ModelContainer::blob_bytes(std::uint64_t store, std::uint64_t row, std::string_view column)
{
    ZUB_TRY(save_first(*this));
    BlobKey key { store, row, std::string(column) };
    if (auto hit = m_inner->blobs.borrow_mut("the blob memo")->get(key))
        return hit;
    auto target = target_of(*m_inner, store, row);
    if (!target)
        return std::make_shared<const Bytes>();
    Bytes bytes;
    {
        auto c = conn();
        ZUB_TRY(c->query(fmt::format("SELECT {} FROM {} WHERE {}", ident(column), target->table, target->condition), target->params,
            [&](const Row& r) { bytes = bytes_of(r.get(0)); }));
    }
    auto shared = std::make_shared<const Bytes>(std::move(bytes));
    m_inner->blobs.borrow_mut("the blob memo")->insert(key, shared, m_inner->blob_budget);
    return shared;
}

DbResult<Bytes> ModelContainer::blob_range(std::uint64_t store, std::uint64_t row, std::string_view column, std::uint64_t start, std::uint64_t end)
{
    ZUB_TRY(save_first(*this));
    if (auto hit = m_inner->blobs.borrow_mut("the blob memo")->get(BlobKey { store, row, std::string(column) }))
        return slice(*hit, start, end);
    if (start >= end)
        return Bytes();
    auto target = target_of(*m_inner, store, row);
    if (!target)
        return Bytes();
    std::vector<Value> params { Value::integer(static_cast<std::int64_t>(start + 1)), Value::integer(static_cast<std::int64_t>(end - start)) };
    for (auto& p : target->params)
        params.push_back(p);
    Bytes bytes;
    auto c = conn();
    ZUB_TRY(c->query(fmt::format("SELECT substr({}, ?, ?) FROM {} WHERE {}", ident(column), target->table, target->condition), params,
        [&](const Row& r) { bytes = bytes_of(r.get(0)); }));
    return bytes;
}

DbResult<std::uint64_t> ModelContainer::blob_len(std::uint64_t store, std::uint64_t row, std::string_view column)
{
    ZUB_TRY(save_first(*this));
    if (auto hit = m_inner->blobs.borrow_mut("the blob memo")->get(BlobKey { store, row, std::string(column) }))
        return static_cast<std::uint64_t>(hit->size());
    auto target = target_of(*m_inner, store, row);
    if (!target)
        return std::uint64_t(0);
    std::uint64_t len = 0;
    auto c = conn();
    ZUB_TRY(c->query(fmt::format("SELECT length({}) FROM {} WHERE {}", ident(column), target->table, target->condition), target->params, [&](const Row& r) {
        Value v = r.get(0);
        len = v.is_int() && v.int_unchecked() > 0 ? static_cast<std::uint64_t>(v.int_unchecked()) : 0;
    }));
    return len;
}

BlobReader ModelContainer::blob_reader(std::uint64_t store, std::uint64_t row, std::string column)
{
    ModelContainer self = *this;
    return BlobReader([self, store, row, column]() mutable { return self.blob_len(store, row, column); },
        [self, store, row, column](std::uint64_t start, std::uint64_t end) mutable { return self.blob_range(store, row, column, start, end); });
}

std::size_t ModelContainer::blob_cache_len() const { return m_inner->blobs.borrow("the blob memo")->len(); }
std::uint64_t ModelContainer::blob_cache_bytes() const { return m_inner->blobs.borrow("the blob memo")->bytes(); }

void ModelContainer::blob_forget_field(std::uint64_t store, std::uint64_t row, std::string_view column)
{
    m_inner->blobs.borrow_mut("the blob memo")->forget_one(BlobKey { store, row, std::string(column) });
}

void ModelContainer::set_blob_cache_limit(std::uint64_t bytes)
{
    m_inner->blob_budget = bytes;
    auto blobs = m_inner->blobs.borrow_mut("the blob memo");
    if (bytes == 0)
        blobs->clear();
    else
        blobs->shrink_to(bytes);
}

} // namespace zub_persistence
