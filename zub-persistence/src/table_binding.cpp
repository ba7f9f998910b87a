// The record-type binding pieces that do not depend on the record type.

#include <zub_persistence/table_binding.hpp>

#include <zub_persistence/query_signals.hpp>

namespace zub_persistence {

std::vector<std::size_t> changed_columns(const TableDecl& decl, const std::vector<Value>& old_row, const std::vector<Value>& new_row)
{
    static const Value null;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < decl.columns.size(); ++i) {
        const Value& a = i < old_row.size() ? old_row[i] : null;
        const Value& b = i < new_row.size() ? new_row[i] : null;
        if (!(a == b))
            out.push_back(i);
    }
    return out;
}

void with_thread_author(std::string_view author, zub_base::UniqueFunction<void()> body)
{
    if (auto* hub = thread_change_hub())
        hub->with_author(author, std::move(body));
    else
        body();
}

QuerySignals install_state()
{
    auto version_scope = zub_reactive::Scope::detached();
    auto error_scope = zub_reactive::Scope::detached();
    auto version = version_scope.enter([] { return zub_reactive::Signal<std::uint64_t>::create(0); });
    auto error = error_scope.enter([] { return zub_reactive::Signal<std::optional<DbError>>::create(std::nullopt); });
    return QuerySignals { version, error, version_scope, error_scope };
}

} // namespace zub_persistence
