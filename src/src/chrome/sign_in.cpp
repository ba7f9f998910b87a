#include "chrome/sign_in.hpp"

#include <vector>

#include <zub_pieces/containers/alignment.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace detail {

namespace {

struct WindowSignIn {
    // The window's identity: its tab counter's node, unique on this thread.
    zub_reactive::NodeKey window;
    PendingSignIn pending;
};

// Main thread only. Entries are small and few (one per window that was asked to sign in).
thread_local std::vector<WindowSignIn> WINDOWS;

} // namespace

PendingSignIn& pending_sign_in(const browser::Browser& browser)
{
    auto key = browser.next_key.key();
    for (auto& w : WINDOWS)
        if (w.window == key)
            return w.pending;
    // The counter outlives any one build of the window's pages.
    WINDOWS.push_back(WindowSignIn { key, PendingSignIn { zub_reactive::Signal<std::uint64_t>::global(0), std::nullopt } });
    return WINDOWS.back().pending;
}

std::optional<zub_piece_webview::browsing::AuthResponder> take_pending(const browser::Browser& browser, std::uint64_t id)
{
    auto& pending = pending_sign_in(browser);
    if (!pending.slot || pending.slot->first != id)
        return std::nullopt;
    auto responder = std::move(pending.slot->second);
    pending.slot.reset();
    return responder;
}

} // namespace detail

void ask_sign_in(const browser::Browser& browser, browser::AuthRequest request, zub_piece_webview::browsing::AuthResponder responder)
{
    auto& pending = detail::pending_sign_in(browser);
    // The new challenge's number.
    std::uint64_t id = pending.counter.get_untracked() + 1;
    // The responder it replaces declines as it goes.
    pending.slot.reset();
    pending.slot.emplace(id, std::move(responder));
    // The counter moves last, so a page built for it finds everything in place.
    zub_reactive::batch([&] {
        browser.auth.set(std::move(request));
        browser.sign_in.set(SignIn {});
        pending.counter.set(id);
    });
}

namespace {

namespace leaves = zub_pieces::leaves;
namespace deco = zub_pieces::decorators;
using zub_pieces::containers::Alignment;
using zub_pieces::containers::column;
using zub_pieces::containers::row;
using Style = zub_spec::TextFontKind::Style;

constexpr zub_geometry::Color FAILED_RED { 209.0 / 255.0, 59.0 / 255.0, 46.0 / 255.0, 1.0 };

// Closes the cover, whichever of the route and the pending request it follows.
void close_sign_in(const browser::Browser& browser)
{
    zub_reactive::batch([&] {
        browser.sign_in.set(std::nullopt);
        browser.auth.set(std::nullopt);
    });
}

// The page for one request id; it answers that request only.
zub_core::build::AnyPiece page_for(browser::Browser browser, std::uint64_t id)
{
    return zub_core::build::AnyPiece(zub_core::build::PieceFn([browser, id](zub_core::build::BuildCx& cx) {
        // The name and password typed, and the challenge shown.
        auto user = zub_reactive::Signal<std::string>::create("");
        auto password = zub_reactive::Signal<std::string>::create("");
        auto request = browser.auth.get_untracked();
        // However the page goes, a challenge it was built for and did not answer is refused.
        zub_reactive::Scope::current().on_cleanup([browser, id] {
            if (auto responder = detail::take_pending(browser, id))
                std::move(*responder).cancel();
        });
        // Signing in answers the challenge with what was typed.
        auto submit = [browser, id, user, password] {
            if (auto responder = detail::take_pending(browser, id))
                std::move(*responder).sign_in(user.get_untracked(), password.get_untracked());
            close_sign_in(browser);
        };
        // Cancel closes the page; its cleanup refuses the challenge.
        auto cancel = [browser] { close_sign_in(browser); };

        std::string host = request ? request->host : std::string();
        bool failed = request && request->failures > 0;
        auto buttons = deco::Decorated(row(deco::Decorated(leaves::button(res::str::cancel()).action(cancel)).id(ZUB_ELEMENT_ID("sign_in_cancel")),
                                           deco::Decorated(leaves::button(res::str::sign_in()).action(submit)).id(ZUB_ELEMENT_ID("sign_in_submit")))
                                           .spacing(12))
                           .aligned(Alignment::Trailing)
                           .grow(deco::GrowAxis::Horizontal);
        auto failure = zub_pieces::structure::when([failed] { return failed; }, [] {
            return zub_core::build::AnyPiece::make(deco::Decorated(leaves::label(res::str::sign_in_failed())
                                                                       .font(zub_spec::TextFontKind { Style::Body })
                                                                       .color(FAILED_RED)
                                                                       .wraps(true))
                                                       .id(ZUB_ELEMENT_ID("sign_in_failed")));
        });
        auto page = column(leaves::label(res::str::sign_in_title())
                               .font(zub_spec::TextFontKind { Style::Title3 })
                               .weight(zub_spec::FontWeight::Bold),
                           deco::Decorated(leaves::label(res::str::sign_in_message(host))
                                               .font(zub_spec::TextFontKind { Style::Body })
                                               .secondary()
                                               .wraps(true))
                               .id(ZUB_ELEMENT_ID("sign_in_message")),
                           std::move(failure),
                           deco::Decorated(leaves::text_field(user).placeholder(res::str::user_name()).content_type(leaves::ContentType::Username))
                               .id(ZUB_ELEMENT_ID("sign_in_user")),
                           // What is typed is never shown.
                           deco::Decorated(leaves::text_field(password)
                                               .placeholder(res::str::password())
                                               .secure(true)
                                               .content_type(leaves::ContentType::Password)
                                               .on_submit(submit))
                               .id(ZUB_ELEMENT_ID("sign_in_password")),
                           std::move(buttons))
                        .spacing(12);
        return zub_core::build::build(deco::Decorated(std::move(page))
                                          .padding(16)
                                          .aligned(Alignment::Top)
                                          .id(ZUB_ELEMENT_ID("sign_in_page")),
                                      cx);
    }));
}

} // namespace

zub_core::build::AnyPiece sign_in_page(browser::Browser browser)
{
    // Keyed on the latest request id: a challenge that arrives while the
    // cover is open gets a page of its own (the one it replaces is refused).
    auto counter = detail::pending_sign_in(browser).counter;
    return zub_core::build::AnyPiece::make(zub_pieces::structure::switch_on([counter] { return counter.get(); },
                                                                            [browser](const std::uint64_t& id) { return page_for(browser, id); }));
}

} // namespace zubapp::chrome
