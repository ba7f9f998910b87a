#include <zubapp/browser.hpp>

#include <zub_reactive/flush.hpp>
#include <zubapp/settings.hpp>

#include "lib/text.hpp"

namespace zubapp::browser {

namespace {

void bump(const Signal<std::uint64_t>& generation)
{
    generation.update([](std::uint64_t& count) { ++count; });
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::string row_text(const Row& row)
{
    return std::visit(Overloaded {
                          [](const Row::Search& search) { return search.text; },
                          [](const Row::Page& page) { return velto_model::address::editable(page.url); },
                          [](const Row::Go& go) { return velto_model::address::editable(go.url); },
                      },
                      row.value);
}

Omnibox::Omnibox(Signal<std::string> text_, Signal<bool> editing_, Signal<std::string> typed_, Signal<std::optional<Inline>> inline_,
                 Signal<std::vector<Row>> rows_, Signal<std::optional<std::size_t>> highlighted_,
                 Signal<std::shared_ptr<const std::vector<Candidate>>> candidates_, Signal<std::vector<std::string>> remote_,
                 Signal<std::uint64_t> generation_, Signal<std::pair<std::size_t, std::size_t>> selection_, Trigger select_now_,
                 Signal<bool> page_focus_)
    : text(text_)
    , editing(editing_)
    , typed(typed_)
    , inline_completion(inline_)
    , rows(rows_)
    , highlighted(highlighted_)
    , candidates(candidates_)
    , remote(remote_)
    , generation(generation_)
    , selection(selection_)
    , select_now(select_now_)
    , page_focus(page_focus_)
{
}

Omnibox Omnibox::create()
{
    return Omnibox(Signal<std::string>::create(""), Signal<bool>::create(false), Signal<std::string>::create(""),
                   Signal<std::optional<Inline>>::create(std::nullopt), Signal<std::vector<Row>>::create({}),
                   Signal<std::optional<std::size_t>>::create(std::nullopt),
                   Signal<std::shared_ptr<const std::vector<Candidate>>>::create(std::make_shared<const std::vector<Candidate>>()),
                   Signal<std::vector<std::string>>::create({}), Signal<std::uint64_t>::create(0),
                   Signal<std::pair<std::size_t, std::size_t>>::create({ 0, 0 }), Trigger::create(), Signal<bool>::create(false));
}

namespace {

// What the field shows of the current tab, before its form is chosen: the
// search terms of a results page of the engine in use, else the address;
// none without a page.
struct Shown {
    std::string text;
    bool terms = false;
};

std::optional<Shown> shown_of(const Browser& browser)
{
    auto tab = browser.current();
    if (!tab || tab->start_page.get() || !is_real_address(tab->url.get()))
        return std::nullopt;
    std::string address = tab->url_tracked();
    if (auto terms = settings::engine().terms_in(address))
        return Shown { *terms, true };
    return Shown { address, false };
}

} // namespace

std::string Omnibox::resting_text(const Browser& browser) const
{
    auto shown = shown_of(browser);
    if (!shown)
        return {};
    if (shown->terms)
        return shown->text;
    auto form = settings::FULL_ADDRESS.signal().get() ? velto_model::address::DisplayForm::Full : velto_model::address::DisplayForm::Short;
    return velto_model::address::display(shown->text, form);
}

std::string Omnibox::editing_text(const Browser& browser) const
{
    auto shown = zub_reactive::untrack([&] { return shown_of(browser); });
    if (!shown)
        return {};
    return shown->terms ? shown->text : velto_model::address::editable(shown->text);
}

bool Omnibox::showing() const { return editing.get() && !rows.get().empty(); }

void Omnibox::select(std::size_t start, std::size_t end) const
{
    // Flushed at once (or with the caller's batch): the field gets the
    // selection in the turn that wrote its text, before the next key.
    zub_reactive::batch([&] {
        selection.set({ start, end });
        select_now.notify();
    });
}

void Omnibox::begin_editing(const Browser& browser) const
{
    std::string initial = editing_text(browser);
    std::size_t length = text::char_count(initial);
    zub_reactive::batch([&] {
        bump(generation);
        text.set(initial);
        typed.set(initial);
        inline_completion.set(std::nullopt);
        rows.set({});
        remote.set({});
        highlighted.set(std::nullopt);
        page_focus.set(false);
    });
    select(0, length);
}

void Omnibox::edited(const Browser& browser, std::string now_typed) const
{
    std::string before = typed.get_untracked();
    if (now_typed == text.get_untracked() && now_typed == before)
        return;
    bool complete = velto_model::complete::should_complete(before, now_typed);
    bool blank = text::is_blank(now_typed);
    std::uint64_t query_generation = 0;
    zub_reactive::batch([&] {
        bump(generation);
        text.set(now_typed);
        typed.set(now_typed);
        inline_completion.set(std::nullopt);
        highlighted.set(std::nullopt);
        if (blank) {
            rows.set({});
            remote.set({});
        }
        query_generation = generation.get_untracked();
    });
    if (!blank) {
        std::string trimmed(text::trim(now_typed));
        query(browser, std::move(now_typed), std::move(trimmed), complete, query_generation);
    }
}

bool Omnibox::arrow(bool down) const
{
    auto list = rows.get_untracked();
    if (list.empty())
        return false;
    auto current = highlighted.get_untracked();
    std::optional<std::size_t> next;
    if (!current)
        next = down ? 0 : list.size() - 1;
    else if (down && *current + 1 < list.size())
        next = *current + 1;
    else if (!down && *current > 0 && *current <= list.size())
        next = *current - 1;
    std::string shown;
    zub_reactive::batch([&] {
        highlighted.set(next);
        if (next) {
            shown = row_text(list[*next]);
        } else if (auto completion = inline_completion.get_untracked()) {
            shown = completion->text;
        } else {
            shown = typed.get_untracked();
        }
        text.set(shown);
    });
    std::size_t end = text::char_count(shown);
    select(end, end);
    return true;
}

void Omnibox::escape(const Browser& browser) const
{
    if (rows.get_untracked().empty()) {
        end_editing(browser);
        return;
    }
    zub_reactive::batch([&] {
        bump(generation);
        rows.set({});
        inline_completion.set(std::nullopt);
        highlighted.set(std::nullopt);
        text.set(typed.get_untracked());
    });
}

void Omnibox::end_editing(const Browser& browser) const { zub_reactive::batch([&] { end_editing_batch(browser); }); }

void Omnibox::end_editing_batch(const Browser& browser) const
{
    bump(generation);
    inline_completion.set(std::nullopt);
    rows.set({});
    remote.set({});
    highlighted.set(std::nullopt);
    if (editing.get_untracked())
        editing.set(false);
    std::string resting = zub_reactive::untrack([&] { return resting_text(browser); });
    text.set(resting);
    typed.set(resting);
}

void Omnibox::leave_for_page(const Browser& browser) const
{
    zub_reactive::batch([&] {
        end_editing_batch(browser);
        page_focus.set(true);
    });
}

void Omnibox::submit(const Browser& browser) const
{
    auto list = rows.get_untracked();
    // Enter chooses exactly the row the field shows highlighted.
    if (auto row = highlighted.get_untracked(); row && *row < list.size()) {
        choose(browser, list[*row]);
        return;
    }
    std::string shown = text.get_untracked();
    if (auto completion = inline_completion.get_untracked(); completion && completion->text == shown) {
        leave_for_page(browser);
        browser.load_in_current(completion->url, true);
        return;
    }
    auto target = velto_model::address::classify(shown);
    if (target.is_nothing())
        return;
    leave_for_page(browser);
    browser.go(target);
}

void Omnibox::choose(const Browser& browser, Row row) const
{
    leave_for_page(browser);
    if (const auto* page = std::get_if<Row::Page>(&row.value)) {
        if (page->source == velto_model::complete::RowSource::OpenTab) {
            auto key = velto_model::address::history_key(page->url);
            // The tab may be built or still a record.
            for (const auto& id : browser.tabs.tabs.get_untracked()) {
                std::string address;
                if (auto t = zub_reactive::untrack([&] { return browser.tab(id); }))
                    address = t->url_untracked();
                else if (auto record = zub_reactive::untrack([&] { return browser.seed(id); }))
                    address = record->url;
                if (velto_model::address::history_key(address) == key) {
                    browser.select(id);
                    return;
                }
            }
        }
        browser.load_in_current(page->url, true);
        return;
    }
    if (const auto* go = std::get_if<Row::Go>(&row.value)) {
        browser.load_in_current(go->url, true);
        return;
    }
    const auto& search = std::get<Row::Search>(row.value);
    browser.go(velto_model::address::Classified::search(search.text));
}

} // namespace zubapp::browser
