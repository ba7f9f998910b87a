// The step interpreter: one branch per operation. The operations that are
// not about one element live here; the others are in steps/.

#include <zub_script/script.hpp>

#include <nlohmann/json.hpp>

#include <zub_core/edit/edit.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_script/conformance.hpp>
#include <zub_script/memory.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script {

namespace ops = zub_script_protocol::ops;
using zub_script_protocol::JsonValue;

namespace {

Reply run_here(const ops::IdCatalog&)
{
    const auto& catalog = id_catalog();
    if (catalog.is_error())
        return Reply::fail(catalog.error(), Retry::No);
    return Reply::with_data(catalog.value().to_json());
}

Reply run_here(const ops::IdMounted&)
{
    auto families = zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { return tree.mounted_id_families(); });
    return Reply::with_data(JsonValue { nlohmann::json(families).dump() });
}

Reply visible_reply(const std::string& id)
{
    if (auto shown = visible(id); shown.is_error())
        return shown.release_error();
    return Reply::success();
}

Reply run_here(const ops::WaitFor& s) { return visible_reply(s.id); }
Reply run_here(const ops::AssertVisible& s) { return visible_reply(s.id); }

Reply run_here(const ops::WaitIdle&)
{
    ZUB_STEP_TRY(steps::settle_gate());
    return Reply::success();
}

// The waiting these ask for belongs to the caller.
Reply run_here(const ops::Pause&) { return Reply::success(); }
Reply run_here(const ops::ExpectExit&) { return Reply::success(); }

Reply undo_or_redo(bool redo)
{
    if (!zub_core::invoke_undo(redo))
        return Reply::fail("no undo stack installed", Retry::No);
    zub_reactive::flush_sync();
    return Reply::success();
}
Reply run_here(const ops::Undo&) { return undo_or_redo(false); }
Reply run_here(const ops::Redo&) { return undo_or_redo(true); }

Reply run_here(const ops::MemoryUsage& s)
{
    return memory::sample(s.fail_if_above ? std::optional<std::uint64_t>(s.fail_if_above->bytes) : std::nullopt);
}

Reply run_here(const ops::MemoryWatch&)
{
    return Reply::fail("memory_watch requires a transport connection", Retry::No);
}

Reply run_here(const ops::Tests&)
{
    auto listing = conformance::listing();
    if (listing.is_error())
        return Reply::fail(listing.error(), Retry::No);
    return Reply::with_data(listing.value());
}

Reply run_here(const ops::RunTests& s) { return conformance::run_tests(s.filter, s.shots, s.case_timeout_secs); }

template <class T>
concept Here = requires(const T& op) {
    { run_here(op) } -> std::same_as<Reply>;
};
template <class T>
concept WithRevision = requires(const T& op) {
    { steps::run(op, std::uint32_t {}) } -> std::same_as<Reply>;
};

} // namespace

Reply exec_step(Step step, std::uint32_t revision)
{
    return std::visit(
        [revision](const auto& op) -> Reply {
            using T = std::decay_t<decltype(op)>;
            if constexpr (Here<T>)
                return run_here(op);
            else if constexpr (WithRevision<T>)
                return steps::run(op, revision);
            else
                return steps::run(op);
        },
        step.value);
}

} // namespace zub_script
