#include "library/pane_pieces.hpp"

#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zubapp/res.hpp>

#include "lib/text.hpp"

namespace zubapp::library::detail {

zub_core::build::AnyPiece empty_state(zub_reactive::Signal<std::string> search, zub_localization_ui::LocalizedText when_empty,
                                      zub_core::element_id::ElementId id)
{
    namespace leaves = zub_pieces::leaves;
    namespace deco = zub_pieces::decorators;
    auto text = zub_pieces::sources::TextSource::dynamic([search, when_empty] {
        return (text::is_blank(search.get()) ? when_empty : res::str::no_matches()).format();
    });
    return deco::Decorated(leaves::label(std::move(text))
                               .font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Body })
                               .secondary()
                               .wraps(true)
                               .alignment(leaves::TextAlignment::Center))
        .id(std::move(id))
        .aligned(zub_pieces::containers::Alignment::Center)
        .any();
}

zub_core::build::AnyPiece with_view(zub_core::build::AnyPiece piece)
{
    return zub_pieces::decorators::Decorated(std::move(piece)).background(zub_geometry::Color { 0, 0, 0, 0 }).any();
}

} // namespace zubapp::library::detail
