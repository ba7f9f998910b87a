// The state of each open library's search tables, shared by their upkeep
// and by the walks that read them.

#include "store/search_library.hpp"

#include <algorithm>

namespace zubapp::store::detail {

Walks& walks()
{
    static auto* w = new Walks; // leaked: worker threads may outlive static destruction
    return *w;
}

Trust trust_of(ModelContainer& c)
{
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    if (auto it = w.libraries.find(c.weak()); it != w.libraries.end())
        return Trust { it->second.rows_checked, it->second.indexed, it->second.keyed };
    return {};
}
void library_verified(ModelContainer& c, std::int64_t version, Indexed indexed)
{
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    std::erase_if(w.libraries, [](const auto& entry) { return entry.first.expired(); });
    Library& library = w.libraries[c.weak()];
    library.verified_version = version;
    library.rows_checked = true;
    library.indexed = indexed;
    library.last.clear();
}

void library_unverified(ModelContainer& c)
{
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    std::erase_if(w.libraries, [](const auto& entry) { return entry.first.expired(); });
    Library& library = w.libraries[c.weak()];
    library.verified_version = -1;
    library.rows_checked = false;
    library.indexed = Indexed::No;
    library.last.clear();
}

void library_keyed(ModelContainer& c, bool keyed)
{
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    w.libraries[c.weak()].keyed = keyed;
}

void library_indexed(ModelContainer& c)
{
    auto& w = walks();
    std::lock_guard lock(w.mutex);
    Library& library = w.libraries[c.weak()];
    library.indexed = Indexed::Yes;
    // What the walks without the index found is not narrowed by it.
    library.last.clear();
}
} // namespace zubapp::store::detail
