// The library cover: the pane picker, the shown pane's clear button and
// Done on one line, the search field under it, and the pane's list.

#include <zubapp/library_pages.hpp>

#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/inputs/picker.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/nav/stack.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::library {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
namespace props = zub_spec::props;
using zub_pieces::containers::column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using zub_pieces::sources::TextSource;

constexpr Pane::Value PANES[] = { Pane::Bookmarks, Pane::History, Pane::Downloads };

// The panes' titles, formatted in the current locale whenever the picker reads them.
zub_pieces::inputs::OptionList pane_options()
{
    zub_pieces::inputs::OptionList out;
    for (Pane pane : PANES)
        out.emplace_back(pane.index(), TextSource::dynamic([key = pane.title_key()] { return res::tr(key).format(); }));
    return out;
}

Pane pane_at(std::size_t index) { return Pane::from_index(index).value_or(Pane::Downloads); }

} // namespace

AnyPiece library_page(browser::Browser browser, Pane pane)
{
    // The pane shown, the search, the editing state and the path into folders.
    auto index = zub_reactive::Signal<std::size_t>::create(pane.index());
    auto search = zub_reactive::Signal<std::string>::create("");
    auto editing = zub_reactive::Signal<bool>::create(false);
    auto path = zub_reactive::Signal<std::vector<Pane>>::create({});

    // The shown pane's content.
    auto content = deco::Decorated(structure::keyed([index] { return std::optional<std::size_t>(index.get()); },
                                                    [browser, search, editing](std::size_t at) -> AnyPiece {
                                                        switch (at) {
                                                        case Pane::Bookmarks: return bookmarks_list(browser, search, editing);
                                                        case Pane::History: return history_list(browser, search);
                                                        default: return downloads::downloads_list(search);
                                                        }
                                                    }))
                       .grow(deco::GrowAxis::Both);

    // The pane picker.
    auto picker = deco::Decorated(zub_pieces::inputs::picker(zub_pieces::inputs::PickerSelection(index), pane_options())
                                      .style(zub_pieces::inputs::PickerStyle::Segmented))
                      .grow(deco::GrowAxis::Horizontal)
                      .padding(zub_geometry::Insets { 8, 12, 0, 12 })
                      .id(ZUB_ELEMENT_ID("library_pane"));

    // The clear buttons, each only on its pane.
    auto clear_history = structure::when([index] { return index.get() == Pane::History; }, [] {
        return deco::Decorated(leaves::button(res::str::clear_history_button()).action([] { choose_clear_range(); })).id(ZUB_ELEMENT_ID("clear_history"));
    });
    auto clear_downloads = structure::when([index] { return index.get() == Pane::Downloads; }, [] {
        return deco::Decorated(leaves::button(res::str::clear_downloads()).enabled([] { return downloads::any_finished(); }).action([] {
                   downloads::clear();
               }))
            .id(ZUB_ELEMENT_ID("clear_downloads"));
    });

    // Done closes the library.
    auto done = deco::Decorated(leaves::button(res::str::done())
                                    .style(props::ButtonStyleSpec { props::ButtonStyleSpec::Kind::Prominent, {} })
                                    .action([browser] { browser.library_pane.set(std::nullopt); }))
                    .id(ZUB_ELEMENT_ID("library_done"));

    // The bar, the search field and the page under them.
    auto top = row(std::move(picker), std::move(clear_history), std::move(clear_downloads), std::move(done)).spacing(8).align(CrossAlignment::Center);
    auto field = deco::Decorated(leaves::text_field(search).placeholder(
                                     TextSource::dynamic([index] { return res::tr(pane_at(index.get()).search_placeholder_key()).format(); })))
                     .padding(zub_geometry::Insets { 0, 12, 0, 12 })
                     .id(ZUB_ELEMENT_ID("library_search"));
    // On the window's background: the sheet shows the page, not what lies under it.
    auto page = deco::Decorated(deco::Decorated(column(std::move(top), std::move(field), std::move(content)).spacing(8).align(CrossAlignment::Center))
                                    .grow(deco::GrowAxis::Both)
                                    .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); }))
                    .grow(deco::GrowAxis::Both)
                    .id(ZUB_ELEMENT_ID("library_page"));

    // A new pane starts unfiltered and out of editing.
    zub_reactive::watch([index] { return index.get(); }, [search, editing](std::size_t, std::size_t) {
        zub_reactive::batch([&] {
            search.set("");
            editing.set(false);
        });
    });

    // The toolbar identifiers are declared, though the page contributes no items.
    static_cast<void>(ZUB_ELEMENT_ID("library_edit"));
    return deco::Decorated(zub_pieces::nav::nav_stack(path, std::move(page))
                               .title(TextSource::dynamic([index] { return res::tr(pane_at(index.get()).title_key()).format(); }))
                               .toolbar(zub_pieces::toolbar::ToolbarSource { zub_pieces::toolbar::ToolbarSource::Derived([] { return std::vector<zub_pieces::toolbar::ToolbarEntry> {}; }) }))
        .grow(deco::GrowAxis::Both)
        .any();
}

} // namespace zubapp::library
