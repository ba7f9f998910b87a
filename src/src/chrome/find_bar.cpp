#include <zubapp/chrome.hpp>

#include <nlohmann/json.hpp>
#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/res.hpp>

#include "chrome/texts.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace {

namespace leaves = zub_pieces::leaves;
namespace deco = zub_pieces::decorators;
using browser::Tab;
using zub_core::build::AnyPiece;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using zub_spec::resource::VectorName;

// The finder answers its state as JSON text, which the evaluation hands back
// as the JSON of that string; anything else is taken as it came.
std::string finder_answer(const std::string& value)
{
    auto parsed = nlohmann::json::parse(value, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_string())
        return parsed.get<std::string>();
    return value;
}

// Evaluates one finder command in the tab's page and keeps its answer. A
// failed evaluation leaves the count as it was; answers land in the order
// they arrive. The tab may close meanwhile: writes to its gone signals do nothing.
zub_async::Task<void> run_command(Tab tab, std::string script)
{
    auto eval = tab.js.eval(script);
    auto answer = co_await eval;
    if (answer.is_ok())
        tab.find_matches.set(scripts::parse_matches(finder_answer(answer.value())));
}

void run(const Tab& tab, std::string script) { zub_core::present::task(run_command(tab, std::move(script))); }

void close(const Tab& tab)
{
    tab.finding.set(false);
    tab.find_query.set(std::string());
    run(tab, scripts::find_clear());
}

bool any_match(const Tab& tab) { return tab.find_matches.get().second > 0; }

AnyPiece build_bar(const Tab& tab);

} // namespace

void find_again(const browser::Browser& browser, FindStep step)
{
    auto cur = browser.current_untracked();
    if (!cur || !zub_reactive::untrack([&] { return cur->has_page(); }))
        return;
    if (!cur->finding.get_untracked() || cur->find_query.get_untracked().empty()) {
        cur->finding.set(true);
        return;
    }
    run(*cur, step == FindStep::Next ? scripts::find_next() : scripts::find_previous());
}

std::string detail::find_count_text(const std::string& query, std::pair<std::uint32_t, std::uint32_t> matches)
{
    if (query.empty())
        return {};
    if (matches.second > 0)
        return res::str::find_count(matches.first, matches.second).format();
    return res::str::find_none().format();
}

AnyPiece find_bar(browser::Browser browser)
{
    auto current = browser.current_untracked();
    if (!current)
        return AnyPiece::make(leaves::spacer());
    // The bar's watch and focus flag belong to the scope that builds it.
    return AnyPiece(zub_core::build::PieceFn([tab = *current](zub_core::build::BuildCx& cx) {
        return zub_core::build::build(build_bar(tab), cx);
    }));
}

namespace {

AnyPiece build_bar(const Tab& tab)
{
    // The field takes the keyboard focus when the bar is shown.
    auto focus = zub_reactive::Signal<bool>::create(true);
    // The query the bar is built with was searched already: only changes search.
    zub_reactive::watch([query = tab.find_query] { return query.get(); },
                        [tab](const std::string& query, const std::string& before) {
                            // Return commits the text it shows: that is no new search.
                            if (query != before)
                                run(tab, scripts::find(query));
                        });

    auto field = deco::Decorated(leaves::text_field(tab.find_query)
                                     .placeholder(res::str::find_placeholder())
                                     .on_submit([tab] { run(tab, scripts::find_next()); }))
                     .on_key([tab](const zub_spec::KeyEvent& key) {
                         if (key.key == "ArrowDown")
                             run(tab, scripts::find_next());
                         else if (key.key == "ArrowUp")
                             run(tab, scripts::find_previous());
                         else if (key.key == "Escape")
                             close(tab);
                     })
                     .focused(focus)
                     .id(ZUB_ELEMENT_ID("find_field"))
                     .grow(deco::GrowAxis::Horizontal);
    auto count = deco::Decorated(leaves::label([tab] { return detail::find_count_text(tab.find_query.get(), tab.find_matches.get()); })
                                     .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 })
                                     .secondary()
                                     .wraps(false))
                     .id(ZUB_ELEMENT_ID("find_count"));
    auto previous = deco::Decorated(leaves::button(res::str::find_previous())
                                        .image(VectorName("arrow_up"))
                                        .icon_only()
                                        .enabled([tab] { return any_match(tab); })
                                        .action([tab] { run(tab, scripts::find_previous()); }))
                        .id(ZUB_ELEMENT_ID("find_previous"));
    auto next = deco::Decorated(leaves::button(res::str::find_next())
                                    .image(VectorName("arrow_down"))
                                    .icon_only()
                                    .enabled([tab] { return any_match(tab); })
                                    .action([tab] { run(tab, scripts::find_next()); }))
                    .id(ZUB_ELEMENT_ID("find_next"));
    auto done = deco::Decorated(leaves::button(res::str::done()).action([tab] { close(tab); })).id(ZUB_ELEMENT_ID("find_done"));
    return deco::Decorated(row(std::move(field), std::move(count), std::move(previous), std::move(next), std::move(done))
                               .spacing(6)
                               .align(CrossAlignment::Center))
        .padding(zub_geometry::Insets { 6, 10, 6, 10 })
        .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
        .id(ZUB_ELEMENT_ID("find_bar"))
        .any();
}

} // namespace

} // namespace zubapp::chrome
