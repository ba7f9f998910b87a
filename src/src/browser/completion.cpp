#include <zubapp/browser.hpp>

#include <chrono>

#include <fmt/core.h>

#include <velto_model/search.hpp>
#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_part_http/fetch.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_url/url.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>

#include "browser/reads.hpp"
#include "lib/text.hpp"

namespace zubapp::browser {

namespace {

constexpr std::string_view TARGET = "zubapp::browser";
constexpr std::uint64_t CANDIDATE_LIMIT = 300;
constexpr std::uint32_t SUGGESTION_PAUSE_MS = 160;
constexpr std::chrono::milliseconds SUGGESTION_TIMEOUT { 4000 };
constexpr std::size_t PARSED_SUGGESTIONS = 6;
constexpr velto_model::complete::RowLimits ROW_LIMITS { 4, 5 };
// An engine's answer is a short list of phrases; anything larger is not one.
constexpr std::size_t SUGGESTION_BODY_LIMIT = 256 * 1024;

bool still_current(const Omnibox& omnibox, std::uint64_t generation)
{
    return try_peek(omnibox.generation) == generation;
}

// A typed address with a user name or password stays out of every request to the engine.
bool carries_credentials(std::string_view trimmed)
{
    auto classified = velto_model::address::classify(trimmed);
    if (!classified.is_url())
        return false;
    auto url = zub_url::Url::parse(classified.text());
    return url.is_ok() && url.value().has_credentials();
}

zub_async::Task<void> library_result(zub_persistence::WorkerRequest<std::vector<Candidate>> request, Omnibox omnibox,
                                     std::string typed_text, bool complete, std::uint64_t generation, Browser browser)
{
    auto result = co_await request;
    std::vector<Candidate> list;
    if (result.is_error())
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("completion read failed: {}", result.error().display()));
    else
        list = std::move(result).value();
    if (!still_current(omnibox, generation))
        co_return;
    std::optional<Inline> completion;
    if (complete)
        completion = velto_model::complete::inline_completion(typed_text, list, clock::now_ms());
    omnibox.candidates.set(std::make_shared<const std::vector<Candidate>>(std::move(list)));
    // The completed text and its selected tail reach the field together.
    zub_reactive::batch([&] {
        omnibox.inline_completion.set(completion);
        if (completion)
            omnibox.text.set(completion->text);
        omnibox.recompute(browser);
        if (completion)
            omnibox.select(completion->start, text::char_count(completion->text));
    });
}

zub_async::Task<void> engine_suggestions(velto_model::search::SuggestionUrl target, Omnibox omnibox,
                                         std::uint64_t generation, Browser browser)
{
    auto pause = zub_core::present::sleep(SUGGESTION_PAUSE_MS);
    co_await pause;
    if (!still_current(omnibox, generation))
        co_return;
    auto request = zub_part_http::Request::get(target.url);
    // Bounded as a whole exchange, not only between bytes, and in size.
    request.timeout = SUGGESTION_TIMEOUT;
    request.deadline = SUGGESTION_TIMEOUT;
    auto exchange = zub_part_http::stateless().fetch_limited_future(std::move(request), SUGGESTION_BODY_LIMIT);
    auto response = co_await exchange;
    if (response.is_error() || !still_current(omnibox, generation) || response.value().status != 200)
        co_return;
    const auto& body = response.value().body;
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    omnibox.remote.set(velto_model::search::parse_suggestions(target.format, text, PARSED_SUGGESTIONS));
    omnibox.recompute(browser);
}

} // namespace

void Omnibox::query(const Browser& browser, std::string typed_text, std::string trimmed, bool complete,
                    std::uint64_t query_generation) const
{
    bool library_on = settings::LIBRARY_SUGGESTIONS.signal().get_untracked();
    auto request = store::read<std::vector<Candidate>>(
        [library_on, text = typed_text](store::ModelContainer& c) -> store::DbResult<std::vector<Candidate>> {
            if (!library_on)
                return std::vector<Candidate> {};
            return store::candidates(c, text, CANDIDATE_LIMIT);
        });
    zub_core::present::task(library_result(std::move(request), *this, typed_text, complete, query_generation, browser));

    if (!settings::SUGGESTIONS.signal().get_untracked())
        return;
    auto tab = browser.current_untracked();
    if (tab && tab->is_private)
        return;
    if (carries_credentials(trimmed))
        return;
    if (auto target = zub_reactive::untrack([] { return settings::engine(); }).suggestion_url(trimmed))
        zub_core::present::task(engine_suggestions(std::move(*target), *this, query_generation, browser));
}

void Omnibox::recompute(const Browser& browser) const
{
    std::string typed_text = typed.get_untracked();
    auto completion = inline_completion.get_untracked();
    auto list = candidates.get_untracked();
    auto suggestions = remote.get_untracked();
    auto open = browser.open_urls();
    auto next = velto_model::complete::rows(typed_text, completion ? &*completion : nullptr, *list, open, suggestions,
                                            clock::now_ms(), ROW_LIMITS);

    // Late results must not move the highlight onto another row than the one
    // the field shows: it follows its row, or goes when the row is gone.
    auto previous = rows.get_untracked();
    auto highlight = highlighted.get_untracked();
    zub_reactive::batch([&] {
        if (highlight && *highlight < previous.size()) {
            auto same = std::find(next.begin(), next.end(), previous[*highlight]);
            std::optional<std::size_t> moved;
            if (same != next.end())
                moved = static_cast<std::size_t>(same - next.begin());
            if (moved != highlight)
                highlighted.set(moved);
        }
        rows.set(std::move(next));
    });
}

} // namespace zubapp::browser
