// The page shown in a tab's place while its page failed: why, where, and
// the way to try again (and, for an untrusted certificate, to go on anyway).

#include "chrome/pages.hpp"

#include <zub_core/present/present.hpp>
#include <zub_core/system/system.hpp>
#include <zub_piece_webview/browsing.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_url/url.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace detail {

namespace {

// The host of the address, or none when it does not parse or has none.
std::optional<std::string> host_of(std::string_view address)
{
    auto parsed = zub_url::Url::parse(address);
    if (!parsed || parsed.value().hostname().empty())
        return std::nullopt;
    return std::string(parsed.value().hostname());
}

} // namespace

ErrorText error_text(const std::optional<browser::PageError>& error)
{
    if (!error)
        return {};
    using Kind = browser::PageError::Kind;
    std::string host = host_of(error->url).value_or(velto_model::address::display(error->url, velto_model::address::DisplayForm::Short));
    namespace str = res::str;
    switch (error->kind) {
    case Kind::Offline:
        return { str::error_offline_title().format(), str::error_offline_message().format() };
    case Kind::HostNotFound:
        return { str::error_host_title().format(), str::error_host_message(host).format() };
    case Kind::Timeout:
        return { str::error_timeout_title().format(), str::error_timeout_message(host).format() };
    case Kind::Connection:
        return { str::error_connection_title().format(), str::error_connection_message(host).format() };
    case Kind::Certificate:
        return { str::error_certificate_title().format(), str::error_certificate_message(host).format() };
    case Kind::Secure:
        return { str::error_secure_title().format(), str::error_secure_message(host).format() };
    case Kind::Crashed:
        return { str::error_crashed_title().format(), str::error_crashed_message().format() };
    case Kind::Memory: return { str::error_memory_title().format(), str::error_memory_message().format() };
    case Kind::Unsupported:
    case Kind::Other:
        break;
    }
    return { str::error_other_title().format(), str::error_other_message(host).format() };
}

void visit_anyway(const browser::Tab& tab)
{
    // Only a page that failed on its host's certificate.
    auto error = tab.error.get_untracked();
    if (!error)
        return;
    auto host = host_of(error->url);
    if (!host)
        return;
    // The user confirms the visit; the host is then trusted and the page loaded again.
    zub_core::present::task([](browser::Tab tab, std::string host) -> zub_async::Task<void> {
        bool yes = co_await zub_pieces::dialogs::confirm(res::str::visit_anyway_title())
                       .message(res::str::visit_anyway_message(host))
                       .confirm_label(res::str::visit_anyway())
                       .present();
        if (!yes)
            co_return;
        zub_piece_webview::browsing::trust_host(host);
        tab.retry();
    }(tab, std::move(*host)));
}

} // namespace detail

zub_core::build::AnyPiece error_page(browser::Tab tab)
{
    namespace leaves = zub_pieces::leaves;
    namespace deco = zub_pieces::decorators;
    using zub_pieces::containers::column;
    using Style = zub_spec::TextFontKind::Style;
    browser::TabKey key = tab.id;

    auto title = deco::Decorated(leaves::label([tab] { return detail::error_text(tab.error.get()).title; })
                                     .font(zub_spec::TextFontKind { Style::Title2 })
                                     .weight(zub_spec::FontWeight::Bold)
                                     .wraps(true))
                     .id(ZUB_ELEMENT_ID_KEYED("error_title", key));
    auto message = deco::Decorated(leaves::label([tab] { return detail::error_text(tab.error.get()).message; })
                                       .font(zub_spec::TextFontKind { Style::Body })
                                       .wraps(true))
                       .id(ZUB_ELEMENT_ID_KEYED("error_message", key));
    auto certificate = [tab] {
        auto error = tab.error.get();
        return error && error->kind == browser::PageError::Kind::Certificate;
    };
    auto anyway = zub_pieces::structure::when(certificate, [tab, key] {
        return deco::Decorated(leaves::button(res::str::visit_anyway()).action([tab] { detail::visit_anyway(tab); }))
            .id(ZUB_ELEMENT_ID_KEYED("error_visit_anyway", key));
    });
    auto retry = deco::Decorated(leaves::button(res::str::try_again()).action([tab] { tab.retry(); })).id(ZUB_ELEMENT_ID_KEYED("error_retry", key));

    auto content = deco::Decorated(column(std::move(title), std::move(message), std::move(anyway), std::move(retry)).spacing(12))
                       .padding(24)
                       .max_width(560);
    return zub_core::build::AnyPiece::make(deco::Decorated(zub_pieces::containers::scroll(std::move(content)))
                                               .grow(deco::GrowAxis::Both)
                                               .background([] { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); })
                                               .id(ZUB_ELEMENT_ID_KEYED("error_page", key)));
}

} // namespace zubapp::chrome
