// The hook record of a join table: its row store bound to the table like a
// record type's store, so that links are saved, faulted in, refreshed,
// evicted and undone by the container's own machinery.

#include <zub_persistence/relations.hpp>

#include <cmath>
#include <unordered_set>

#include <zub_persistence/sql.hpp>
#include <zub_persistence/table_binding.hpp>

#include "../container_inner.hpp"

namespace zub_persistence {

namespace {

DbResult<JoinRow> decode_join_row(const Row& row, const std::string& table, bool positioned)
{
    auto source = value_to_handle(row.get(0));
    auto destination = value_to_handle(row.get(1));
    if (!source || !destination)
        return db_err(DbErrorKind::Decode, "`" + table + "` holds a membership whose ids will not read as keys");
    double position = 0;
    if (positioned) {
        Value v = row.get(2);
        if (v.is_int())
            position = static_cast<double>(v.int_unchecked());
        else if (v.is_real())
            position = v.real_unchecked();
    }
    return JoinRow { *source, *destination, position };
}

bool same_position(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

} // namespace

void ModelContainer::register_join_hooks(std::string join_table, std::string source_column, std::string destination_column, bool positioned,
    std::shared_ptr<TypedStore<JoinRow>> rows)
{
    TableHooks h;
    h.table = join_table;
    h.sql_name = TableName { join_table, std::nullopt };
    h.key_columns = { source_column, destination_column };
    h.columns = { source_column, destination_column };
    if (positioned)
        h.columns.emplace_back("position");
    h.fields = h.columns;
    h.flags.assign(h.columns.size(), false);
    h.rowid_name = "rowid";
    const auto encode = [positioned](const JoinRow& row) {
        std::vector<Value> out { key_param(row.source), key_param(row.destination) };
        if (positioned)
            out.push_back(Value::real(row.position));
        return out;
    };
    h.row_of = [rows, encode](std::uint64_t key) -> std::optional<std::vector<Value>> {
        auto row = rows->get(key);
        if (!row)
            return std::nullopt;
        return encode(*row);
    };
    h.all_rows = [rows, encode] {
        std::vector<std::pair<std::uint64_t, std::vector<Value>>> out;
        for (const auto& [key, row] : rows->records())
            out.emplace_back(key, encode(row));
        return out;
    };
    h.contains = [rows](std::uint64_t key) { return rows->is_resident(key); };
    h.keys = [rows] { return rows->keys(); };
    h.len = [rows] { return rows->len(); };
    h.populate = [rows, join_table, positioned](const std::vector<ValueRow>& values) -> DbResult<std::vector<std::uint64_t>> {
        std::vector<JoinRow> decoded;
        std::vector<std::uint64_t> keys;
        decoded.reserve(values.size());
        for (const auto& row : values) {
            JoinRow r = ZUB_TRY(decode_join_row(row, join_table, positioned));
            keys.push_back(r.key());
            decoded.push_back(r);
        }
        rows->populate(std::move(decoded));
        return keys;
    };
    h.refresh = [rows, join_table, positioned](const std::vector<ValueRow>& values) -> DbResult<bool> {
        std::vector<JoinRow> decoded;
        decoded.reserve(values.size());
        for (const auto& row : values)
            decoded.push_back(ZUB_TRY(decode_join_row(row, join_table, positioned)));
        const std::vector<std::uint64_t> old_keys = rows->keys();
        std::unordered_set<std::uint64_t> new_keys;
        for (const auto& row : decoded)
            new_keys.insert(row.key());
        bool changed = false;
        with_thread_author("database", [&] {
            for (const auto& row : decoded) {
                const std::uint64_t key = row.key();
                auto resident = rows->get(key);
                if (!resident) {
                    changed = true;
                    rows->insert(key, row, "external");
                    continue;
                }
                // Only the position can differ in a join row.
                if (!positioned || same_position(resident->position, row.position))
                    continue;
                changed = true;
                resident->position = row.position;
                rows->replace(key, *resident, { "position" });
            }
            for (auto key : old_keys) {
                if (!new_keys.count(key)) {
                    changed = true;
                    rows->remove(key, "external");
                }
            }
        });
        return changed;
    };
    h.evict = [rows](const std::vector<std::uint64_t>& candidates, std::size_t n) { return evict_unobserved(*rows, candidates, n); };
    h.watch_undo = [rows](UndoTarget& undo) { rows->watch_undo(undo); };
    // A join table has no lazily loaded columns.
    h.flagged_rows = [](const std::vector<std::uint64_t>&) { return std::vector<FlaggedBlob> {}; };
    h.key_filter = [source = ident(source_column), destination = ident(destination_column)](std::uint64_t key) {
        if (auto pair = pair_of(key))
            return std::pair<std::string, std::vector<Value>>(source + " = ? AND " + destination + " = ?", { key_param(pair->first), key_param(pair->second) });
        return std::pair<std::string, std::vector<Value>>(source + " IS NULL", {});
    };
    h.dispose = [rows] { rows->dispose_contents(); };
    (*m_inner->tables.borrow_mut("the tables registry"))[rows->number()] = std::move(h);
}

} // namespace zub_persistence
