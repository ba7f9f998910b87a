#include <zub_spec/sidetable.hpp>

#include <vector>

#include <zub_base/panic.hpp>

namespace zub_spec::sidetable {

namespace {

std::vector<Sweeper>& sweepers() {
    thread_local std::vector<Sweeper> list;
    return list;
}

} // namespace

void detail::register_sweeper(Sweeper sweeper) { sweepers().push_back(std::move(sweeper)); }

void detail::borrow_conflict() { zub_base::fatal("zub_spec::sidetable", "side table used while it is borrowed"); }

void sweep(NativeHandle handle) {
    // A copy, so sweepers and teardowns may build new tables; those wait for the next sweep.
    const std::vector<Sweeper> copy = sweepers();
    for (const auto& s : copy) s(handle);
}

} // namespace zub_spec::sidetable
