#pragma once

// A tree on the recording toolkit whose window bar can be told to refuse
// edits or patches, as a bar without a native window does, and a clean
// slate of the toolbar, menu and status services for every test.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/status/status.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

#include "tree/tls_root.hpp"

namespace menu_services_support {

using zub_core::tree::RNode;
using zub_spec::testing::MockToolkit;

class RefusingTree final : public zub_core::tree::Tree {
public:
    using Tree::Tree;
    bool refuse_edits = false;
    bool refuse_patches = false;
    int edit_calls = 0;
    int patch_calls = 0;

    bool edit_window_toolbar(RNode root, std::vector<zub_spec::ToolbarOp> ops) override
    {
        ++edit_calls;
        return !refuse_edits && Tree::edit_window_toolbar(root, std::move(ops));
    }
    bool patch_window_toolbar(RNode root, const zub_spec::ToolbarPatch& patch) override
    {
        ++patch_calls;
        return !refuse_patches && Tree::patch_window_toolbar(root, patch);
    }
};

// The warnings logged under one target while it lives.
class Warnings {
public:
    explicit Warnings(std::string target)
        : m_target(std::move(target))
        , m_observer([this](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn && r.target == m_target)
                messages.emplace_back(r.message);
        })
    {
    }
    std::vector<std::string> messages;

private:
    std::string m_target;
    zub_base::log::Observer m_observer;
};

class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&m_window);
        auto owned = std::make_unique<RefusingTree>(std::move(toolkit), root_view, 800, 600);
        tree = owned.get();
        zub_core::tree::install_tree(std::move(owned));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        zub_core::toolbar::reset_toolbars();
        zub_core::menu::reset_menus();
        // The cached edit and undo ids named handlers the reset dropped.
        zub_core::tree::tls_root().edit_action_ids = {};
        zub_core::tree::tls_root().undo_action_ids = {};
        zub_core::status::reset_status();
        kit->clear_calls();
    }

    void TearDown() override
    {
        zub_core::toolbar::reset_toolbars();
        zub_core::menu::reset_menus();
        zub_core::tree::uninstall_tree();
    }

    // The window's bar as the toolkit was told it, by id.
    std::vector<std::string> bar_ids()
    {
        std::vector<std::string> out;
        for (const auto& item : zub_core::toolbar::delivered(root))
            out.push_back(item.id);
        return out;
    }

    MockToolkit* kit = nullptr;
    RefusingTree* tree = nullptr;
    RNode root;

private:
    int m_window = 0;
};

inline zub_spec::ToolbarItem button(std::string id, zub_spec::ToolbarPlacement placement = 0, std::uint64_t action = 0)
{
    zub_spec::ToolbarItem item;
    item.id = id;
    item.title = std::move(id);
    item.kind.value = zub_spec::ToolbarItemKind::Button {};
    item.placement = placement;
    item.action = action;
    return item;
}

} // namespace menu_services_support
