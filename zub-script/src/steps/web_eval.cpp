// The web view evaluation step. Evaluation answers later, and the
// interpreter never waits: the first attempt starts it, later attempts of
// the same step collect the outcome from a per-thread table.

#include <map>
#include <memory>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_core/tree/access.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

namespace {

// Nothing while running, then the evaluator's result or error text.
using Outcome = std::optional<zub_base::Result<std::string, std::string>>;

struct Pending {
    std::uint32_t polls = 0;
    std::shared_ptr<Outcome> cell;
};

std::map<std::pair<std::string, std::string>, Pending>& evaluations()
{
    thread_local std::map<std::pair<std::string, std::string>, Pending> table;
    return table;
}

Reply awaiting(const std::string& id)
{
    return Reply::fail(fmt::format("web_eval {}: awaiting the engine", quote(id)), Retry::Yes);
}

} // namespace

Reply run(const ops::WebEval& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto key = std::pair { s.id, s.script };
    auto& table = evaluations();
    auto it = table.find(key);
    if (it == table.end()) {
        auto cell = std::make_shared<Outcome>();
        zub_core::tree::OperationReply callback([cell](zub_base::Result<std::string, std::string> outcome) {
            *cell = std::move(outcome);
        });
        if (!zub_core::tree::piece_operation(node, "zub.webview.eval", s.script, std::move(callback)))
            return Reply::fail(
                fmt::format("web_eval {}: not a web view (or no webview piece registered an evaluator)", quote(s.id)),
                Retry::No);
        evaluations().insert_or_assign(key, Pending { 0, std::move(cell) });
        return awaiting(s.id);
    }
    if (!it->second.cell->has_value()) {
        // Found running 26 times: the next attempt starts it again.
        if (++it->second.polls > 25)
            table.erase(it);
        return awaiting(s.id);
    }
    auto outcome = std::move(**it->second.cell);
    table.erase(it);
    if (outcome.is_error())
        return Reply::fail(fmt::format("web_eval {}: {}", quote(s.id), outcome.error()), Retry::Yes);
    std::string result = outcome.value();
    auto parsed = nlohmann::json::parse(result, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_string())
        result = parsed.get<std::string>();
    if (s.contains && result.find(*s.contains) == std::string::npos)
        return Reply::fail(
            fmt::format("web_eval {}: result {} does not contain {}", quote(s.id), quote(result), quote(*s.contains)),
            Retry::Yes);
    if (s.text && result != *s.text)
        return Reply::fail(
            fmt::format("web_eval {}: result {}, expected {}", quote(s.id), quote(result), quote(*s.text)), Retry::Yes);
    return Reply::success();
}

} // namespace zub_script::steps
