// The library cover: the pane picker, the shown pane's clear button and
// Done on one line, the search field under it, and the pane's list.

#include <zubapp/library_pages.hpp>

#include <zub_core/system/system.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/nav/stack.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/res.hpp>

#define ZUB_ELEMENT_ID_PACKAGE "zubapp"
#define ZUB_ELEMENT_ID_VERSION "2.0.0"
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

std::vector<std::string> pane_titles()
{
    std::vector<std::string> out;
    for (Pane pane : PANES)
        out.push_back(res::tr(pane.title_key()).format());
    return out;
}

// The pane picker: segments bound two-way to the pane index.
// FIXME: the framework's picker piece is not built yet; this drives the
// native picker node directly and should become that piece once it lands.
struct PanePicker {
    zub_reactive::Signal<std::size_t> index;

    zub_core::tree::RNode build(zub_core::build::BuildCx& cx) &&
    {
        props::PickerProps p;
        for (Pane pane : PANES)
            p.option_ids.push_back(pane.index());
        p.titles = pane_titles();
        p.selected = index.get_untracked();
        p.presentation = props::PickerPresentation::Segmented;
        zub_core::build::Flex flex;
        flex.grows_horizontally = true;
        auto node = cx.leaf(zub_spec::kind_key(zub_spec::Builtin::Picker), p, flex);
        auto patch = [node](props::PickerPatch change) {
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(change), false); });
        };
        zub_reactive::bind_seeded(p.selected, [index = index] { return index.get(); },
                                  [patch](std::size_t next) { patch(props::PickerPatch { props::PickerPatch::Selected { next } }); });
        // The titles follow the locale.
        zub_reactive::bind_seeded(p.titles, [] { return pane_titles(); }, [patch, ids = p.option_ids](std::vector<std::string> titles) {
            patch(props::PickerPatch { props::PickerPatch::Options { ids, std::move(titles) } });
        });
        cx.on(node, [index = index](const zub_spec::Event& event) {
            if (const auto* chosen = event.get_if<zub_spec::events::Selected>())
                if (Pane::from_index(chosen->index))
                    index.set(chosen->index);
        });
        return node;
    }
};

Pane pane_at(std::size_t index) { return Pane::from_index(index).value_or(Pane::Downloads); }

} // namespace

AnyPiece library_page(browser::Browser browser, Pane pane)
{
    // 1.
    auto index = zub_reactive::Signal<std::size_t>::create(pane.index());
    auto search = zub_reactive::Signal<std::string>::create("");
    auto editing = zub_reactive::Signal<bool>::create(false);
    auto path = zub_reactive::Signal<std::vector<Pane>>::create({});

    // 2.
    auto content = deco::Decorated(structure::keyed([index] { return std::optional<std::size_t>(index.get()); },
                                                    [browser, search, editing](std::size_t at) -> AnyPiece {
                                                        switch (at) {
                                                        case Pane::Bookmarks: return bookmarks_list(browser, search, editing);
                                                        case Pane::History: return history_list(browser, search);
                                                        default: return downloads::downloads_list(search);
                                                        }
                                                    }))
                       .grow(deco::GrowAxis::Both);

    // 3.
    auto picker = deco::Decorated(AnyPiece::make(PanePicker { index }))
                      .grow(deco::GrowAxis::Horizontal)
                      .padding(zub_geometry::Insets { 8, 12, 0, 12 })
                      .id(ZUB_ELEMENT_ID("library_pane"));

    // 4.
    auto clear_history = structure::when([index] { return index.get() == Pane::History; }, [] {
        return deco::Decorated(leaves::button(res::str::clear_history_button()).action([] { choose_clear_range(); })).id(ZUB_ELEMENT_ID("clear_history"));
    });
    auto clear_downloads = structure::when([index] { return index.get() == Pane::Downloads; }, [] {
        return deco::Decorated(leaves::button(res::str::clear_downloads()).enabled([] { return downloads::any_finished(); }).action([] {
                   downloads::clear();
               }))
            .id(ZUB_ELEMENT_ID("clear_downloads"));
    });

    // 5.
    auto done = deco::Decorated(leaves::button(res::str::done())
                                    .style(props::ButtonStyleSpec { props::ButtonStyleSpec::Kind::Prominent, {} })
                                    .action([browser] { browser.library_pane.set(std::nullopt); }))
                    .id(ZUB_ELEMENT_ID("library_done"));

    // 6.-8.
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

    // 9. A new pane starts unfiltered and out of editing.
    zub_reactive::watch([index] { return index.get(); }, [search, editing](std::size_t, std::size_t) {
        zub_reactive::batch([&] {
            search.set("");
            editing.set(false);
        });
    });

    // 10. The toolbar identifiers are declared, though the page contributes no items.
    static_cast<void>(ZUB_ELEMENT_ID("library_edit"));
    return deco::Decorated(zub_pieces::nav::nav_stack(path, std::move(page))
                               .title(TextSource::dynamic([index] { return res::tr(pane_at(index.get()).title_key()).format(); }))
                               .toolbar(zub_pieces::toolbar::ToolbarSource { zub_pieces::toolbar::ToolbarSource::Derived([] { return std::vector<zub_pieces::toolbar::ToolbarEntry> {}; }) }))
        .grow(deco::GrowAxis::Both)
        .any();
}

} // namespace zubapp::library
