#pragma once

// Owned handles of the WebKit and libsoup values the WebKitGTK side uses
// that are not GObjects; Cairo's are zub-base's.

#include <cairo.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <zub_base/cairo_owned.hpp>
#include <zub_base/g_owned.hpp>

namespace zub_piece_webview::webkitgtk_owned {

namespace detail {
inline void free_cookies(GList* cookies)
{
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}
} // namespace detail

using OwnedContentFilter = zub_base::Owned<WebKitUserContentFilter, webkit_user_content_filter_unref>;
using OwnedUserScript = zub_base::Owned<WebKitUserScript, webkit_user_script_unref>;
using OwnedMessageReply = zub_base::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using OwnedScriptDialog = zub_base::Owned<WebKitScriptDialog, webkit_script_dialog_unref>;
using OwnedCredential = zub_base::Owned<WebKitCredential, webkit_credential_free>;
using OwnedMemoryPressureSettings = zub_base::Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;
using OwnedMessageHeaders = zub_base::Owned<SoupMessageHeaders, soup_message_headers_unref>;
using OwnedCookie = zub_base::Owned<SoupCookie, soup_cookie_free>;
using OwnedCookieList = zub_base::Owned<GList, detail::free_cookies>;
using zub_base::OwnedCairo;
using zub_base::OwnedSurface;

} // namespace zub_piece_webview::webkitgtk_owned
