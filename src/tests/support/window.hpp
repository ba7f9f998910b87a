#pragma once

// A browser window without its chrome: the Browser in a scope of its own,
// and each tab built in a child scope the way the chrome builds a tab's
// content (disposed when the tab leaves the tab order). Web views are absent,
// so every evaluation answers that the web view is gone.

#include <map>
#include <string>

#include <zubapp/browser.hpp>

#include "loop.hpp"

namespace test_window {

using namespace zubapp::browser;

class WindowTest : public test_loop::LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        window = scope.create_child();
        browser.emplace(window.enter([] { return Browser::create(); }));
        build();
    }
    void TearDown() override
    {
        window.dispose();
        LoopTest::TearDown();
    }

    // Builds the tabs that have no content yet and drops the content of closed ones.
    void build()
    {
        loop().run_ready();
        auto order = browser->tabs.tabs.get_untracked();
        for (auto it = contents.begin(); it != contents.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end()) {
                it->second.dispose();
                it = contents.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& id : order) {
            if (contents.contains(id))
                continue;
            auto content = window.create_child();
            content.enter([&] { browser->make_tab(id); });
            contents.emplace(id, content);
        }
        loop().run_ready();
    }

    Tab tab(TabKey id)
    {
        return zub_reactive::untrack([&] { return browser->tab(id); }).value();
    }
    Tab current() { return browser->current_untracked().value(); }
    std::vector<TabKey> order() { return browser->tabs.tabs.get_untracked(); }
    std::optional<TabKey> selected() { return browser->tabs.selected.get_untracked(); }
    TabKey open(std::string url, bool select = true, std::optional<TabKey> opener = std::nullopt)
    {
        auto id = browser->open(std::move(url), select ? Selection::Selected : Selection::Behind, Privacy::Normal,
                                opener);
        build();
        return id;
    }

    zub_reactive::Scope window;
    std::optional<Browser> browser;
    std::map<TabKey, zub_reactive::Scope> contents;
};

} // namespace test_window
