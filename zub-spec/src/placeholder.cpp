#include <zub_spec/placeholder.hpp>

#include <mutex>
#include <set>

#include <zub_base/log.hpp>

namespace zub_spec::placeholder {

namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string, std::less<>> kinds;
    // Set when a panic escaped while the lock was held: the set may be half
    // updated, so later callers leave it alone.
    bool poisoned = false;
};

// Leaked: renderers on detached threads may report during static destruction.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

void report(std::string_view kind, std::string_view backend)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.poisoned || r.kinds.contains(kind))
        return;
    try {
        r.kinds.emplace(kind);
        ZUB_WARN(LOG_TARGET,
                 "no renderer for piece kind \"{}\" on {} \u2014 is the piece's {} feature enabled? (rendering a placeholder)",
                 kind, backend, backend);
    } catch (...) {
        r.poisoned = true;
        throw;
    }
}

std::vector<std::string> seen()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.poisoned)
        return {};
    return { r.kinds.begin(), r.kinds.end() };
}

} // namespace zub_spec::placeholder
