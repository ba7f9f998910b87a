#include <zubapp/chrome.hpp>

#include <memory>
#include <optional>
#include <utility>

#include <velto_model/address.hpp>
#include <velto_model/title.hpp>
#include <zub_base/ascii.hpp>
#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/shapes/shape.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/memo.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "browser/reads.hpp"
#include "lib/text.hpp"
#include "chrome/address_parts.hpp"
#include "chrome/texts.hpp"

namespace zubapp::chrome {

namespace {

namespace leaves = zub_pieces::leaves;
namespace deco = zub_pieces::decorators;
namespace structure = zub_pieces::structure;
using browser::Browser;
using browser::Row;
using zub_core::build::AnyPiece;
using zub_pieces::containers::column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using zub_spec::resource::VectorName;
using namespace detail;

// The field's text is the controller's: every change the field reports is an
// edit. At rest the field only shows the resting text, so a late write (a
// commit that arrives after the focus left) is not taken for typing. Text
// that reaches the field before its focus does (a drop, a synthesized input)
// starts an edit: otherwise Enter would go to the resting text while the
// field shows another.
struct AddressText {
    Browser browser;
    // Held for the editing watch, which starts the edit and then applies it.
    std::shared_ptr<std::optional<std::string>> typed_at_rest;

    std::string read() const { return browser.omnibox.text.get(); }
    // The field may hand over its last edit after the window's signals went.
    std::string peek() const { return browser::try_peek(browser.omnibox.text).value_or(std::string()); }
    void write(std::string value) const
    {
        if (browser::try_peek(browser.omnibox.editing).value_or(false))
            browser.omnibox.edited(browser, std::move(value));
    }
    void write_preview(std::string value) const
    {
        const browser::Omnibox& omnibox = browser.omnibox;
        if (!browser::try_peek(omnibox.editing).value_or(true) && value != omnibox.text.get_untracked()) {
            *typed_at_rest = std::move(value);
            omnibox.editing.set(true);
            return;
        }
        write(std::move(value));
    }
    void write_commit(std::string value) const { write(std::move(value)); }
    void write_teardown(std::string value) const { write(std::move(value)); }
    void end_preview() const {}
};

AnyPiece leading_icon(const Browser& browser)
{
    auto key = [browser] { return std::pair<bool, bool>(browser.omnibox.editing.get(), secure_page(browser)); };
    return AnyPiece::make(structure::switch_on(key, [](std::pair<bool, bool> k) {
        auto [editing, secure] = k;
        if (!editing && secure)
            return deco::Decorated(zub_pieces::image::vector(VectorName("lock")).tint(CHROME_GREY))
                .frame(14.0, 14.0)
                .a11y([](deco::A11yBuilder a) { return std::move(a).label(res::str::secure_connection()); })
                .id(ZUB_ELEMENT_ID("address_lock"))
                .any();
        return deco::Decorated(zub_pieces::image::vector(VectorName("search")).tint(CHROME_GREY))
            .frame(16.0, 16.0)
            .a11y([](deco::A11yBuilder a) { return std::move(a).hidden(); })
            .any();
    }));
}

AnyPiece suggestion_icon(const zub_reactive::Signal<NumberedRow>& item)
{
    auto name = [item] { return std::string(suggestion_icon_name(item.get().second)); };
    return AnyPiece::make(structure::switch_on(name, [](const std::string& vector) {
        return deco::Decorated(zub_pieces::image::vector(VectorName(vector)).tint(CHROME_GREY)).frame(18.0, 18.0);
    }));
}

// The first Escape puts back what was typed; the caret goes after it, where
// the user left it, so that typing goes on at the end.
void escape(const Browser& browser)
{
    const browser::Omnibox& omnibox = browser.omnibox;
    omnibox.escape(browser);
    if (!omnibox.editing.get_untracked())
        return;
    std::size_t end = text::char_count(omnibox.text.get_untracked());
    omnibox.select(end, end);
}

AnyPiece build_input(const Browser& browser)
{
    const browser::Omnibox& omnibox = browser.omnibox;
    // At rest the field follows the page, the search terms and the address form.
    auto resting = [browser] { return std::pair<std::string, bool>(browser.omnibox.resting_text(browser), browser.omnibox.editing.get()); };
    zub_reactive::watch(resting, [browser](const std::pair<std::string, bool>& now, const std::pair<std::string, bool>&) {
        if (!now.second)
            browser.omnibox.text.set(now.first);
    });
    // A field built at rest starts from the resting text, not from whatever the
    // controller held before the first page arrived.
    if (!omnibox.editing.get_untracked()) {
        std::string resting = zub_reactive::untrack([&] { return omnibox.resting_text(browser); });
        if (omnibox.text.get_untracked() != resting)
            omnibox.text.set(resting);
    }
    auto typed_at_rest = std::make_shared<std::optional<std::string>>();
    zub_reactive::watch([editing = omnibox.editing] { return editing.get(); },
                        [browser, typed_at_rest](bool now, bool before) {
                            if (now && !before) {
                                browser.omnibox.begin_editing(browser);
                                if (auto typed = std::exchange(*typed_at_rest, std::nullopt))
                                    browser.omnibox.edited(browser, std::move(*typed));
                            } else if (!now && before) {
                                typed_at_rest->reset();
                                browser.omnibox.end_editing(browser);
                            }
                        });

    // The controller keeps where the user left the selection, so that a field
    // built in another bar while the address is edited (the window crossed
    // into or out of the compact layout) takes it over once it has the focus.
    // The toolkit selects everything when it hands a field the focus: that
    // report, the first one, is answered with the carried selection.
    auto carried = std::make_shared<std::optional<std::pair<std::size_t, std::size_t>>>();
    if (omnibox.editing.get_untracked())
        *carried = omnibox.selection.get_untracked();
    zub_pieces::sources::FocusBinding focus {
        [editing = omnibox.editing] { return editing.get(); },
        [browser, carried](bool gained) {
            browser.omnibox.editing.set(gained);
            if (!gained)
                carried->reset();
            else if (*carried && browser.omnibox.editing.get_untracked())
                browser.omnibox.select((*carried)->first, (*carried)->second);
        },
    };
    auto field = leaves::text_field(AddressText { browser, typed_at_rest })
                     .placeholder([] {
                         return res::str::address_placeholder(settings::engine_name(settings::engine())).format();
                     })
                     .content_type(leaves::ContentType::Url)
                     // At rest the field shows a short form of the page's address, which is
                     // not an address to go to.
                     .on_submit([browser] {
                         if (browser::try_peek(browser.omnibox.editing).value_or(false))
                             browser.omnibox.submit(browser);
                     })
                     .select(omnibox.select_now, [selection = omnibox.selection] { return selection.get_untracked(); })
                     .on_selection([browser, carried](zub_spec::props::TextSelection at) {
                         const browser::Omnibox& controller = browser.omnibox;
                         if (!browser::try_peek(controller.editing).value_or(false))
                             return;
                         std::pair<std::size_t, std::size_t> now { at.start, at.end };
                         if (auto want = std::exchange(*carried, std::nullopt)) {
                             std::size_t length = text::char_count(controller.text.get_untracked());
                             std::pair<std::size_t, std::size_t> all { 0, length };
                             if (now == all && *want != all)
                                 return controller.select(want->first, want->second);
                         }
                         controller.selection.set_if_changed(now);
                     });
    return deco::Decorated(std::move(field))
        .on_key([browser](const zub_spec::KeyEvent& key) {
            if (key.key == "ArrowDown")
                browser.omnibox.arrow(true);
            else if (key.key == "ArrowUp")
                browser.omnibox.arrow(false);
            else if (key.key == "Escape")
                escape(browser);
        })
        .focused(std::move(focus))
        // The field has no visible label: its prompt names it for assistive technology.
        .a11y([](deco::A11yBuilder a) {
            return std::move(a).label(
                [] { return res::str::address_placeholder(settings::engine_name(settings::engine())).format(); });
        })
        .id(ZUB_ELEMENT_ID("address"))
        .grow(deco::GrowAxis::Horizontal)
        .any();
}

} // namespace

namespace detail {

// A failed load shows the error page, which has no connection to vouch for: a
// lock over "This Connection Is Not Private" would tell the user the opposite.
// An https address alone vouches for nothing either: the certificate may be
// one the user let through, or the page may have loaded parts in clear.
bool secure_page(const Browser& browser)
{
    auto tab = browser.current();
    if (!tab || !tab->has_page() || tab->error.get().has_value())
        return false;
    std::string address = tab->url_tracked();
    if (!velto_model::address::is_secure(address))
        return false;
    bool https = address.size() >= 6
        && zub_base::ascii::equals_ignoring_case(std::string_view(address).substr(0, 6), "https:");
    return !https || tab->page.get().trusted;
}

// The clear, reload or stop button, by what the field and the tab are doing.
namespace {

struct Trailing {
    bool clear = false;
    bool page = false;
    bool operator==(const Trailing&) const = default;
};

} // namespace

AnyPiece trailing_control(const Browser& browser)
{
    auto key = [browser] {
        bool editing = browser.omnibox.editing.get();
        auto tab = browser.current();
        return Trailing { editing && !browser.omnibox.text.get().empty(), !editing && tab && tab->has_page() };
    };
    return AnyPiece::make(structure::switch_on(key, [browser](Trailing trailing) {
        if (trailing.clear)
            return deco::Decorated(leaves::button(res::str::clear_text())
                                       .icon(zub_spec::Symbol::Close)
                                       .icon_only()
                                       .style(BORDERLESS)
                                       .action([browser] { browser.omnibox.edited(browser, std::string()); }))
                .id(ZUB_ELEMENT_ID("address_clear"))
                .any();
        if (trailing.page) {
            // A load turns reload into stop and back in place: the button is not made again at
            // each load's start and end, where its making competed with the page's first paint.
            // Read through a memo: the load's progress moves many times, the button only twice.
            auto loading = zub_reactive::Memo<bool>::create([browser] {
                auto tab = browser.current();
                return tab && tab->loading();
            });
            return deco::Decorated(leaves::button([loading] {
                                       return (loading.get() ? res::str::stop_loading() : res::str::reload()).format();
                                   })
                                       .icon([loading] {
                                           return loading.get() ? zub_spec::Symbol::Close : zub_spec::Symbol::Refresh;
                                       })
                                       .icon_only()
                                       .style(BORDERLESS)
                                       .action([browser] {
                                           if (auto tab = browser.current_untracked())
                                               tab->reload_or_stop();
                                       }))
                .id(ZUB_ELEMENT_ID("reload"))
                .any();
        }
        return deco::Decorated(leaves::spacer()).width(0.0).any();
    }));
}

std::string_view suggestion_icon_name(const Row& row)
{
    if (const auto* page = std::get_if<Row::Page>(&row.value)) {
        switch (page->source) {
        case velto_model::complete::RowSource::Completion: return "star_fill";
        case velto_model::complete::RowSource::History: return "history";
        case velto_model::complete::RowSource::Bookmarked: return "star";
        case velto_model::complete::RowSource::OpenTab: return "tab_switch";
        }
        return "history";
    }
    if (std::holds_alternative<Row::Search>(row.value))
        return "search";
    return "globe";
}

std::string suggestion_title(const Row& row)
{
    using velto_model::address::DisplayForm;
    if (const auto* page = std::get_if<Row::Page>(&row.value)) {
        if (!text::is_blank(page->title))
            return velto_model::title::shown(page->title);
        return velto_model::address::display(page->url, DisplayForm::Full);
    }
    if (const auto* search = std::get_if<Row::Search>(&row.value))
        return search->text;
    return velto_model::address::display(std::get<Row::Go>(row.value).url, DisplayForm::Full);
}

std::string suggestion_subtitle(const Row& row)
{
    using velto_model::address::DisplayForm;
    if (const auto* page = std::get_if<Row::Page>(&row.value)) {
        if (page->source == velto_model::complete::RowSource::OpenTab)
            return res::str::switch_to_tab(velto_model::address::display(page->url, DisplayForm::Short)).format();
        return velto_model::address::display(page->url, DisplayForm::Full);
    }
    if (const auto* search = std::get_if<Row::Search>(&row.value))
        return search->suggested ? std::string() : res::str::search_with(settings::engine_name(settings::engine())).format();
    return res::str::go_to_site().format();
}

} // namespace detail

AnyPiece address_input(Browser browser)
{
    // The field's reactions belong to the scope that builds it.
    return AnyPiece(zub_core::build::PieceFn([browser](zub_core::build::BuildCx& cx) {
        return zub_core::build::build(build_input(browser), cx);
    }));
}

AnyPiece address_field(Browser browser, Capsule shape)
{
    auto capsule = row(leading_icon(browser), address_input(browser), trailing_control(browser)).spacing(6).align(CrossAlignment::Center);
    if (shape == Capsule::ChromeBar) {
        auto line = deco::Decorated(progress_line(browser)).padding(zub_geometry::Insets { 0, 18, 0, 18 });
        return deco::Decorated(
                   deco::Decorated(std::move(capsule)).padding(zub_geometry::Insets { 0, 12, 0, 10 }).height(40.0))
            .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
            .corner_radius(20)
            .overlay_aligned(std::move(line), deco::Alignment::Bottom)
            .id(ZUB_ELEMENT_ID("address_bar"))
            .grow(deco::GrowAxis::Horizontal)
            .any();
    }
    // One progress line, along the capsule's bottom edge.
    auto line = deco::Decorated(progress_line(browser)).padding(zub_geometry::Insets { 0, 8, 0, 8 });
    return deco::Decorated(std::move(capsule))
        .padding(zub_geometry::Insets { 5, 10, 5, 8 })
        .background([] { return tone(0.06, 0.09); })
        .corner_radius(10)
        .overlay_aligned(std::move(line), deco::Alignment::Bottom)
        .id(ZUB_ELEMENT_ID("address_bar"))
        .max_width(820)
        .grow(deco::GrowAxis::Horizontal)
        .any();
}

AnyPiece suggestion_row(Browser browser, zub_reactive::Signal<NumberedRow> item)
{
    auto title = leaves::label([item] { return suggestion_title(item.get().second); }).font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Body }).wraps(false);
    auto subtitle = structure::when([item] { return !suggestion_subtitle(item.get().second).empty(); },
                                    [item] {
                                        return leaves::label([item] { return suggestion_subtitle(item.get().second); })
                                            .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Caption1 })
                                            .secondary()
                                            .wraps(false);
                                    });
    auto texts = deco::Decorated(column(std::move(title), std::move(subtitle)).spacing(1)).grow(deco::GrowAxis::Horizontal);
    auto fill_in = structure::when(
        [item] {
            Row row = item.get().second;
            const auto* search = std::get_if<Row::Search>(&row.value);
            return search && search->suggested;
        },
        [browser, item] {
            return leaves::button(res::str::fill_in_search())
                .image(VectorName("insert_text"))
                .icon_only()
                .style(BORDERLESS)
                .action([browser, item] { browser.omnibox.edited(browser, browser::row_text(item.get_untracked().second) + " "); });
        });
    std::size_t position = item.get_untracked().first;
    auto content = row(suggestion_icon(item), std::move(texts), std::move(fill_in)).spacing(10).align(CrossAlignment::Center);
    return deco::Decorated(std::move(content))
        .padding(zub_geometry::Insets { 8, 14, 8, 14 })
        .background([browser, item] {
            auto accent = zub_core::system_color(zub_spec::SystemColor::Accent);
            if (browser.omnibox.highlighted.get() == item.get().first)
                return zub_geometry::Color::rgba(accent.r, accent.g, accent.b, 0.22);
            return zub_geometry::Color::rgba(0, 0, 0, 0);
        })
        .on_tap([browser, item] { browser.omnibox.choose(browser, item.get_untracked().second); })
        .id(ZUB_ELEMENT_ID_KEYED("suggestion", static_cast<std::uint64_t>(position)))
        .any();
}

AnyPiece suggestion_rows(Browser browser)
{
    auto numbered = [rows = browser.omnibox.rows] {
        auto list = rows.get();
        std::vector<NumberedRow> out;
        out.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            out.emplace_back(i, std::move(list[i]));
        return out;
    };
    // Rows whose position and text stay keep their pieces; moving the highlight only repaints.
    auto key = [](const NumberedRow& row) {
        return std::pair<std::uint64_t, std::string>(row.first, browser::row_text(row.second));
    };
    auto each = structure::each(structure::items(numbered, key), [browser](const structure::ItemSlot<NumberedRow, std::pair<std::uint64_t, std::string>>& slot) {
        return suggestion_row(browser, slot.item);
    });
    return deco::Decorated(column(std::move(each))).padding(zub_geometry::Insets { 4, 0, 4, 0 }).any();
}

AnyPiece suggestions(Browser browser)
{
    return AnyPiece::make(structure::switch_on([] { return compact(); }, [browser](bool is_compact) {
        if (is_compact)
            return deco::Decorated(zub_pieces::containers::scroll(suggestion_rows(browser)))
                .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); })
                .grow(deco::GrowAxis::Both)
                .id(ZUB_ELEMENT_ID("suggestions"))
                .any();
        auto outline = zub_pieces::shapes::shape(zub_pieces::shapes::ShapeKind { zub_pieces::shapes::ShapeKind::RoundedRectangle { false, 12 } })
                           .stroke(zub_pieces::canvas::Reactive<zub_geometry::Color>::computed([] { return tone(0.12, 0.14); }),
                                   zub_pieces::canvas::Reactive<double>(1.0));
        auto panel = deco::Decorated(suggestion_rows(browser))
                         .background([] { return elevated(); })
                         .corner_radius(12)
                         .overlay_aligned(std::move(outline), deco::Alignment::Center)
                         .max_width(820);
        return deco::Decorated(std::move(panel))
            .padding(zub_geometry::Insets { 4, 12, 0, 12 })
            .aligned(deco::Alignment::Top)
            .grow(deco::GrowAxis::Both)
            .id(ZUB_ELEMENT_ID("suggestions"))
            .any();
    }));
}

} // namespace zubapp::chrome
