#include <zub_piece_settings/about_page.hpp>

#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_piece_settings/render.hpp>
#include <zub_piece_settings/rows.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/link.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/nav/stack.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>

#include "ids.hpp"
#include "forms.hpp"

namespace zub_piece_settings {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
using zub_localization_ui::tr;
using zub_pieces::containers::Column;
using zub_pieces::containers::CrossAlignment;
template <class C>
using HRow = zub_pieces::containers::Row<C>;
using Style = zub_spec::TextFontKind::Style;
using Pieces = std::vector<AnyPiece>;

leaves::Label styled(std::string text, Style style)
{
    return leaves::Label(TextSource::fixed(std::move(text))).font(zub_spec::TextFontKind { style }).wraps(true);
}

// One text in a padded label that scrolls.
AnyPiece text_page(std::string text, bool monospaced)
{
    leaves::Label label = styled(std::move(text), Style::Body).lines(0);
    if (monospaced)
        label = std::move(label).monospaced();
    return AnyPiece::make(zub_pieces::containers::scroll(deco::Decorated(std::move(label)).padding(16.0)));
}

AnyPiece about_form(const InstalledRef& settings, const About& about)
{
    Pieces children;
    // The header.
    Pieces header;
    if (about.icon)
        header.push_back(deco::Decorated(zub_pieces::image::image(zub_spec::ImageSource::named(*about.icon)))
                             .frame(96.0, 96.0)
                             .corner_radius(20.0)
                             .any());
    header.push_back(deco::Decorated(styled(about.display_name(), Style::Title2).weight(zub_spec::FontWeight::Bold))
                         .id(ZUB_ELEMENT_ID("about_name"))
                         .any());
    if (std::optional<std::string> version = about.version_line())
        header.push_back(deco::Decorated(styled(*version, Style::Body).secondary()).id(ZUB_ELEMENT_ID("about_version")).any());
    if (std::optional<std::string> tagline = about.tagline_text())
        header.push_back(deco::Decorated(styled(*tagline, Style::Body)).id(ZUB_ELEMENT_ID("about_tagline")).any());
    children.push_back(deco::Decorated(Column<Pieces>(std::move(header)).spacing(6.0).align(CrossAlignment::Center))
                           .grow(deco::GrowAxis::Horizontal)
                           .any());
    // The links.
    if (!about.links.empty() || about.privacy) {
        Pieces links;
        for (std::size_t i = 0; i < about.links.size(); ++i) {
            const auto& [title, address] = about.links[i];
            links.push_back(deco::Decorated(leaves::Link(leaves::Label(TextSource::dynamic(text_source_fn(title)))
                                                             .font(zub_spec::TextFontKind { Style::Body }),
                                                         address))
                                .id(ZUB_ELEMENT_ID_KEYED("about_link", i))
                                .any());
        }
        if (about.privacy)
            links.push_back(deco::Decorated(leaves::Link(leaves::label(tr("zub_about_privacy")).font(zub_spec::TextFontKind { Style::Body }),
                                                         *about.privacy))
                                .id(ZUB_ELEMENT_ID("about_privacy"))
                                .any());
        children.push_back(forms::form_section(std::move(links), std::nullopt, std::nullopt));
    }
    // Acknowledgements and licences.
    std::optional<std::string> credits = about.credits_text();
    std::optional<std::string> licenses = about.licenses_text();
    if (credits || licenses) {
        Pieces rows;
        if (credits)
            rows.push_back(row_piece(settings, rows::navigate(tr("zub_about_acknowledgements"),
                                                              [text = *credits] { return text_page(text, false); })));
        if (licenses)
            rows.push_back(row_piece(settings, rows::navigate(tr("zub_about_licenses"),
                                                              [text = *licenses] { return text_page(text, true); })));
        children.push_back(forms::form_section(std::move(rows), std::nullopt, std::nullopt));
    }
    // The copyright line.
    if (std::optional<std::string> copyright = about.copyright_text())
        children.push_back(deco::Decorated(styled(*copyright, Style::Footnote).secondary()).id(ZUB_ELEMENT_ID("about_copyright")).any());
    // As a padded form.
    return deco::Decorated(forms::form(std::move(children)))
        .padding(20.0)
        .grow(deco::GrowAxis::Horizontal)
        .id(ZUB_ELEMENT_ID("about_page"))
        .any();
}

} // namespace

AnyPiece about_page(InstalledRef settings, const AboutContext& context)
{
    // Nothing without an About record.
    if (!settings || !settings->about)
        return forms::empty_column();
    const About& about = *settings->about;
    // The application's own About piece, where it has one.
    if (std::optional<AnyPiece> custom = about.custom_piece(context))
        return std::move(*custom);
    // Else the standard form.
    AnyPiece form = about_form(settings, about);
    // The desktop window fits itself to a hugging scroll view.
    if (settings->navigation)
        return AnyPiece::make(zub_pieces::containers::scroll(std::move(form)));
    return hugging_scroll(std::move(form));
}

AnyPiece about_window_content(InstalledRef settings, TextSource title)
{
    AboutContext context { zub_core::toolbar::window_being_built() };
    if (zub_core::tree::capability(zub_spec::Cap::MultiWindow) != zub_spec::Support::Unsupported)
        return about_page(settings, context);
    // The About opens as a cover inside the main window.
    auto routes = zub_reactive::Signal<std::vector<SettingsRoute>>::create({});
    return AnyPiece::make(zub_pieces::nav::nav_stack(routes, about_page(settings, context))
                              .title(std::move(title))
                              .toolbar(zub_pieces::toolbar::into_source(
                                  zub_pieces::toolbar::toolbar_button(std::string(ZUB_ELEMENT_ID("about_done").text()),
                                                                      tr("zub_settings_done"))
                                      .action([] {
                                          if (auto window = zub_core::windows::window_by_key("zub.about"))
                                              window->close();
                                      }))));
}

AnyPiece about_header_row(InstalledRef settings)
{
    const About& about = *settings->about;
    Pieces parts;
    if (about.icon)
        parts.push_back(deco::Decorated(zub_pieces::image::image(zub_spec::ImageSource::named(*about.icon)))
                            .frame(48.0, 48.0)
                            .corner_radius(10.0)
                            .any());
    else
        parts.push_back(forms::empty_column());
    Pieces lines;
    lines.push_back(AnyPiece::make(styled(about.display_name(), Style::Body).weight(zub_spec::FontWeight::Bold)));
    lines.push_back(AnyPiece::make(styled(about.version_line().value_or(""), Style::Footnote).secondary()));
    parts.push_back(AnyPiece::make(Column<Pieces>(std::move(lines)).spacing(2.0).align(CrossAlignment::Start)));
    parts.push_back(AnyPiece::make(leaves::spacer()));
    parts.push_back(AnyPiece::make(leaves::Label(TextSource::fixed("\u203A")).font(zub_spec::TextFontKind { Style::Body }).secondary()));
    std::weak_ptr<Installed> weak = settings;
    return deco::Decorated(HRow<Pieces>(std::move(parts)).spacing(12.0).align(CrossAlignment::Center))
        .grow(deco::GrowAxis::Horizontal)
        .on_tap([weak] {
            if (InstalledRef live = weak.lock())
                live->routes.update([](std::vector<SettingsRoute>& routes) { routes.push_back(SettingsRoute::about()); });
        })
        .id(ZUB_ELEMENT_ID("settings_about"))
        .any();
}

} // namespace zub_piece_settings
