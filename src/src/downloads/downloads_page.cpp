// The downloads pane of the library: one row per download with its name,
// status and, while the size is known, a progress bar; a button that cancels
// a running download or removes a finished one.

#include <zubapp/downloads.hpp>

#include <algorithm>
#include <optional>
#include <set>

#include <zub_piece_webview/downloads.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zubapp/res.hpp>

#include "lib/text.hpp"
#include "library/pane_pieces.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::downloads {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
namespace structure = zub_pieces::structure;
using zub_core::build::AnyPiece;
using zub_pieces::containers::column;
using zub_pieces::containers::CrossAlignment;
using zub_pieces::containers::row;
using Style = zub_spec::TextFontKind::Style;

bool shows_progress(const Download& d) { return d.running() && d.total && *d.total != 0; }

// The finished downloads that no application would open when last activated:
// their rows say so in place of the size, until an open goes through.
zub_reactive::Signal<std::set<std::uint64_t>> unopened()
{
    thread_local std::optional<zub_reactive::Signal<std::set<std::uint64_t>>> ids;
    if (!ids)
        ids = zub_reactive::Signal<std::set<std::uint64_t>>::global({});
    return *ids;
}

std::string status_of(const Download& d, const std::set<std::uint64_t>& failed)
{
    if (failed.contains(d.id) && std::holds_alternative<Download::Done>(d.state))
        return res::str::download_open_failed(d.name).format();
    return d.status();
}

void open(const Download& d)
{
    zub_piece_webview::browsing::open_download(d.location,
                                               [id = d.id](zub_base::Result<void, zub_spec::ApplicationError> r) {
                                                   unopened().update([&](std::set<std::uint64_t>& ids) {
                                                       if (r.is_ok())
                                                           ids.erase(id);
                                                       else
                                                           ids.insert(id);
                                                   });
                                               });
}

AnyPiece download_row(structure::ItemSlot<Download, std::uint64_t> slot)
{
    auto item = slot.item;
    auto name = deco::Decorated(leaves::label([item] { return item.get().name; }).font(zub_spec::TextFontKind { Style::Body }).lines(1))
                    .id_of([item] { return ZUB_ELEMENT_ID_KEYED("download_name", item.get().name); });
    auto status = deco::Decorated(leaves::label([item] { return status_of(item.get(), unopened().get()); })
                                      .font(zub_spec::TextFontKind { Style::Caption1 })
                                      .secondary()
                                      .lines(1))
                      .id_of([item] { return ZUB_ELEMENT_ID_KEYED("download_status", item.get().name); });
    auto bar = structure::when([item] { return item.with(shows_progress); }, [item] {
        return deco::Decorated(leaves::progress([item] {
                   return item.with([](const Download& d) {
                       return shows_progress(d) ? std::min(1.0, static_cast<double>(d.received) / static_cast<double>(*d.total)) : 0.0;
                   });
               }))
            .grow(deco::GrowAxis::Horizontal);
    });
    auto texts = deco::Decorated(column(std::move(name), std::move(status), std::move(bar)).spacing(2).align(CrossAlignment::Start))
                     .grow(deco::GrowAxis::Horizontal);
    auto button = deco::Decorated(leaves::button(zub_pieces::sources::TextSource::dynamic([item] {
                                      return (item.with([](const Download& d) { return d.running(); }) ? res::str::cancel() : res::str::remove_download()).format();
                                  }))
                                      .icon(zub_spec::Symbol::Close)
                                      .icon_only()
                                      .compact()
                                      .style(zub_spec::props::ButtonStyleSpec { zub_spec::props::ButtonStyleSpec::Kind::Borderless, {} })
                                      .action([item] { dismiss(item.get_untracked()); }))
                      .id_of([item] { return ZUB_ELEMENT_ID_KEYED("download_dismiss", item.get().name); });
    auto line = deco::Decorated(row(std::move(texts), std::move(button)).spacing(8).align(CrossAlignment::Center))
                    .padding(zub_geometry::Insets { 6, 4, 6, 4 })
                    .any();
    return deco::Decorated(library::detail::with_view(std::move(line)))
        .id_of([item] { return ZUB_ELEMENT_ID_KEYED("download_row", item.get().name); })
        .any();
}

} // namespace

std::vector<Download> filtered(const std::vector<Download>& all, std::string_view search)
{
    std::string q = text::lower(text::trim(search));
    if (q.empty())
        return all;
    std::vector<Download> out;
    for (const auto& d : all)
        if (text::lower(d.name).find(q) != std::string::npos)
            out.push_back(d);
    return out;
}

AnyPiece downloads_list(zub_reactive::Signal<std::string> search)
{
    auto shown = [search] { return filtered(list_signal().get(), search.get()); };
    auto list = structure::list(structure::items(shown, [](const Download& d) { return d.id; }),
                                [](structure::ItemSlot<Download, std::uint64_t> slot) { return download_row(slot); })
                    .on_activate([](std::uint64_t id) {
                        for (const auto& d : list_signal().get_untracked())
                            if (d.id == id && std::holds_alternative<Download::Done>(d.state)) {
                                open(d);
                                return;
                            }
                    });
    auto listed = deco::Decorated(std::move(list)).id(ZUB_ELEMENT_ID("downloads_list"));
    auto empty = structure::when([shown] { return shown().empty(); },
                                 [search] { return library::detail::empty_state(search, res::str::downloads_empty(), ZUB_ELEMENT_ID("downloads_empty")); });
    return deco::Decorated(zub_pieces::containers::zstack(std::move(listed), std::move(empty))).grow(deco::GrowAxis::Both).any();
}

} // namespace zubapp::downloads
