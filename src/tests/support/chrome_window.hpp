#pragma once

// A browser window with its chrome, built on the recording toolkit: the
// Browser and chrome::window in a scope of their own under a tree laid out at
// the window's size, with the main-thread stand-ins of the loop and the
// browser's catalogs in English.

#include <optional>
#include <string>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/chrome.hpp>

#include "catalogs.hpp"
#include "loop.hpp"

namespace test_chrome {

using zub_core::tree::RNode;
using zub_core::tree::Tree;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

class ChromeWindowTest : public test_loop::LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        test_catalogs::install();
        prepare();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        // Every control has a size of its own, so that the row's arithmetic shows.
        kit->set_natural_size("zub.button", { 28, 28 });
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<Tree>(std::move(toolkit), root_view, 1280, 840));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        window = scope.create_child();
        browser.emplace(window.enter([] { return zubapp::browser::Browser::create(); }));
        window.enter([&] {
            zub_core::build::BuildCx cx(root);
            static_cast<void>(zub_core::build::build(content(*browser), cx));
        });
        turn();
    }
    void TearDown() override
    {
        if (window.is_alive())
            window.dispose();
        zub_reactive::flush_sync();
        loop().run_ready();
        zub_core::tree::uninstall_tree();
        LoopTest::TearDown();
    }

    // What a fixture stores before the window opens, such as a session to restore.
    virtual void prepare() { }
    // What the window shows: the whole chrome unless a fixture builds a part of it alone.
    virtual zub_core::build::AnyPiece content(zubapp::browser::Browser browser) { return zubapp::chrome::window(std::move(browser)); }

    template <class F>
    decltype(auto) with(F&& f)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) -> decltype(auto) { return f(static_cast<Tree&>(t)); });
    }
    // Ends the turn and lays the window out at `width` × 840.
    void turn(double width = 1280)
    {
        for (int i = 0; i < 3; ++i) {
            loop().run_ready();
            zub_reactive::flush_sync();
            // What the toolkit reports later: dismissed covers, answers.
            kit->deliver_pending();
        }
        loop().run_ready();
        with([&](Tree& t) {
            t.set_root_size(root, width, 840);
            t.layout_if_needed();
        });
    }

    std::optional<RNode> find(const std::string& id)
    {
        return with([&](Tree& t) { return t.find_by_id(id); });
    }
    RNode node(const std::string& id)
    {
        auto found = find(id);
        EXPECT_TRUE(found.has_value()) << "no element " << id;
        return found.value_or(root);
    }
    std::vector<RNode> children(RNode n)
    {
        return with([&](Tree& t) {
            auto* data = t.node(n);
            return data ? data->children : std::vector<RNode> {};
        });
    }
    std::optional<RNode> parent(RNode n)
    {
        return with([&](Tree& t) -> std::optional<RNode> {
            auto* data = t.node(n);
            if (!data || data->parent == RNode::null())
                return std::nullopt;
            return data->parent;
        });
    }
    // The element ids in the subtree, in tree order.
    std::vector<std::string> ids_under(RNode n)
    {
        std::vector<std::string> out;
        with([&](Tree& t) {
            std::vector<RNode> todo { n };
            while (!todo.empty()) {
                RNode at = todo.back();
                todo.pop_back();
                auto* data = t.node(at);
                if (!data)
                    continue;
                if (data->id)
                    out.push_back(*data->id);
                todo.insert(todo.end(), data->children.rbegin(), data->children.rend());
            }
        });
        return out;
    }
    // Whether anything but the invisible hosts of conditional content is built there.
    bool shows(RNode n)
    {
        return with([&](Tree& t) {
            std::vector<RNode> todo { n };
            while (!todo.empty()) {
                RNode at = todo.back();
                todo.pop_back();
                auto* data = t.node(at);
                if (!data)
                    continue;
                if (!data->flex.transparent)
                    return true;
                todo.insert(todo.end(), data->children.begin(), data->children.end());
            }
            return false;
        });
    }
    zub_geometry::Rect frame(RNode n)
    {
        return with([&](Tree& t) { return t.node_frame(n).value_or(zub_geometry::Rect {}); });
    }
    MockView& view(const std::string& id)
    {
        RNode n = node(id);
        auto handle = with([&](Tree& t) { return t.node_handle_any(n); });
        EXPECT_TRUE(handle.has_value()) << id << " has no view";
        static MockView none;
        return handle ? MockToolkit::view(*handle) : none;
    }
    bool enabled(const std::string& id) { return view(id).reading.enabled.value_or(true); }
    std::string label(const std::string& id) { return zub_localization::strip_isolates(view(id).reading.label.value_or("")); }
    void press(const std::string& id) { kit->emit(node(id).id(), zub_spec::events::Pressed {}); }

    zubapp::browser::Tab current() { return browser->current_untracked().value(); }
    zubapp::browser::TabKey open(std::string url)
    {
        auto id = browser->open(std::move(url),
                zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
        turn();
        return id;
    }

    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope window;
    std::optional<zubapp::browser::Browser> browser;

private:
    int m_window = 0;
};

} // namespace test_chrome
