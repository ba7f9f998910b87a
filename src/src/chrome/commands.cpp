#include <zubapp/chrome.hpp>

#include <nlohmann/json.hpp>

#include <velto_model/address.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_webview/web_view.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/library.hpp>
#include <zubapp/res.hpp>
#include <zubapp/store.hpp>

#include "lib/text.hpp"

namespace zubapp::chrome {

namespace {

// The current tab when it shows a page; read untracked.
std::optional<browser::Tab> page_tab(const browser::Browser& browser)
{
    auto cur = browser.current_untracked();
    if (!cur || !zub_reactive::untrack([&] { return cur->has_page(); }))
        return std::nullopt;
    return cur;
}

// Whether a bookmark of the list matches the address by history key.
bool listed(const std::vector<store::Bookmark>& marks, std::string_view address)
{
    auto key = velto_model::address::history_key(address);
    if (!key)
        return false;
    for (const auto& b : marks)
        if (velto_model::address::history_key(b.url) == key)
            return true;
    return false;
}

zub_async::Task<void> share_task(browser::Browser browser, std::string address, std::string title)
{
    // A snapshot of the bookmarks, taken for this request.
    auto read = store::read<std::vector<store::Bookmark>>([](store::ModelContainer& c) { return store::bookmarks(c); });
    auto marks = co_await read;
    bool bookmarked = marks.is_ok() && listed(marks.value(), address);
    std::vector<zub_core::tree::ShareItem> actions;
    actions.push_back({ (bookmarked ? res::str::remove_bookmark() : res::str::add_bookmark()).format(), zub_spec::Symbol::Bookmark,
                        [browser] { bookmark_current(browser); } });
    actions.push_back({ res::str::find_on_page().format(), zub_spec::Symbol::Search, [browser] { open_find(browser); } });
    zub_core::tree::present_share(std::move(title), std::move(address), std::move(actions), std::string("share"));
}

zub_async::Task<void> bookmark_task(browser::Tab tab, std::string address, std::string title)
{
    auto eval = tab.js.eval("document.title");
    auto reply = co_await eval;
    if (reply.is_ok()) {
        auto json = nlohmann::json::parse(reply.value(), nullptr, false);
        if (json.is_string()) {
            std::string text = json.get<std::string>();
            if (!text::is_blank(text))
                title = std::move(text);
        }
    }
    library::toggle_bookmark(std::move(address), std::move(title));
}

zub_async::Task<void> app_link_task(std::string url)
{
    auto asked = zub_pieces::dialogs::Confirm(res::str::open_app_title().format())
                     .message(res::str::open_app_message(velto_model::address::display(url, velto_model::address::DisplayForm::Full)).format())
                     .confirm_label(res::str::open().format())
                     .present();
    bool yes = co_await asked;
    if (yes)
        zub_piece_webview::open_app_link(url);
}

} // namespace

void share_current(const browser::Browser& browser)
{
    auto tab = page_tab(browser);
    if (!tab)
        return;
    zub_core::present::task(share_task(browser, tab->url_untracked(), tab->title.get_untracked()));
}

bool can_share(const browser::Browser& browser)
{
    auto cur = browser.current();
    return cur && cur->has_page() && zub_core::tree::share_support() != zub_spec::Support::Unsupported;
}

void bookmark_current(const browser::Browser& browser)
{
    auto tab = page_tab(browser);
    if (!tab)
        return;
    zub_core::present::task(bookmark_task(*tab, tab->url_untracked(), tab->title.get_untracked()));
}

void app_link(browser::Tab, std::string url) { zub_core::present::task(app_link_task(std::move(url))); }

void open_settings() { static_cast<void>(zub_piece_settings::open()); }

} // namespace zubapp::chrome
