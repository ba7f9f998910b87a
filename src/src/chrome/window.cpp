#include <zubapp/chrome.hpp>

#include <map>

#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/res.hpp>

namespace zubapp::chrome {

namespace {

namespace leaves = zub_pieces::leaves;
using zub_pieces::containers::column;
using zub_pieces::containers::row;

// The address field's text: the resting form, or what is being typed; every
// write is an edit of the controller.
struct AddressText {
    browser::Browser browser;

    std::string read() const
    {
        return browser.omnibox.editing.get() ? browser.omnibox.text.get() : browser.omnibox.resting_text(browser);
    }
    std::string peek() const { return zub_reactive::untrack([&] { return read(); }); }
    void write(std::string value) const
    {
        if (!browser.omnibox.editing.get_untracked())
            browser.omnibox.begin_editing(browser);
        browser.omnibox.edited(browser, std::move(value));
    }
    void write_preview(std::string value) const { write(std::move(value)); }
    void write_commit(std::string value) const { write(std::move(value)); }
    void write_teardown(std::string value) const { write(std::move(value)); }
    void end_preview() const {}
};

// Builds each tab's model while its id is in the tab order, as the document
// tabs will.
void keep_tabs_built(const browser::Browser& browser)
{
    auto contents = std::make_shared<std::map<std::string, zub_reactive::Scope>>();
    auto owner = zub_reactive::Scope::current();
    zub_reactive::Effect::create([browser, contents, owner] {
        auto order = browser.tabs.tabs.get();
        zub_reactive::untrack([&] {
            for (auto it = contents->begin(); it != contents->end();) {
                if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                    it->second.dispose();
                    it = contents->erase(it);
                } else {
                    ++it;
                }
            }
            for (const auto& id : order) {
                if (contents->contains(id))
                    continue;
                auto scope = owner.create_child();
                scope.enter([&] { browser.make_tab(id); });
                contents->emplace(id, scope);
            }
        });
    });
}

} // namespace

// FIXME: the browser window of the GTK backend's second part (menu bar,
// header-bar toolbar, presentations) and the WebKitGTK page view are not in
// this build; until they are, the window is this column of what the basic
// kinds can show: the navigation buttons, the address field and the page's
// title and address where the page view goes.
zub_core::build::AnyPiece window(browser::Browser browser)
{
    keep_tabs_built(browser);
    auto current = [browser] { return browser.current(); };
    auto toolbar = row(leaves::button(res::str::back()).action([browser] {
                           if (auto t = browser.current_untracked())
                               t->go_back();
                       }),
                       leaves::button(res::str::forward()).action([browser] {
                           if (auto t = browser.current_untracked())
                               t->go_forward();
                       }),
                       leaves::button(res::str::home()).action([browser] { browser.go_home(); }),
                       leaves::text_field(AddressText { browser }).on_submit([browser] { browser.omnibox.submit(browser); }),
                       leaves::button(res::str::new_tab()).action([browser] { browser.new_tab(false); }));
    auto page = column(leaves::label([current] {
                           auto t = current();
                           return t ? t->label() : std::string();
                       }),
                       leaves::label([current] {
                           auto t = current();
                           return t && !t->start_page.get() ? t->url_tracked() : std::string();
                       }));
    return zub_core::build::AnyPiece::make(column(std::move(toolbar), std::move(page)));
}

} // namespace zubapp::chrome
