#pragma once

// The two state signals of one live query. Each lives in a detached scope of
// its own, so it belongs to the query and not to whatever scope was current
// when the query was installed; the query's owner disposes the scopes when
// the query goes.

#include <cstdint>
#include <optional>

#include <zub_persistence/value.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_persistence {

struct QuerySignals {
    // Starts at 0; raised by one whenever the answer changes.
    zub_reactive::Signal<std::uint64_t> version;
    // The error of the last answer; none after a successful one.
    zub_reactive::Signal<std::optional<DbError>> error;
    zub_reactive::Scope version_scope;
    zub_reactive::Scope error_scope;

    void dispose() const
    {
        version_scope.dispose();
        error_scope.dispose();
    }
};

QuerySignals install_state();

} // namespace zub_persistence
