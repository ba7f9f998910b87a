#pragma once

// A mapped 480 × 360 window with an engine tree over this backend: what the
// tests that build pieces into a real GTK window start from.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk::testing {

class EngineWindow : public ::testing::Test {
protected:
    static constexpr double WIDTH = 480;
    static constexpr double HEIGHT = 360;

    void SetUp() override
    {
        auto owned = std::make_unique<Gtk>();
        gtk = owned.get();
        window = open_mapped_window(*gtk, WIDTH, HEIGHT);
        ASSERT_TRUE(window);
        // The window has its size before the tree lays out into it.
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_height(widget(window)) == static_cast<int>(HEIGHT); }));
        zub_reactive::install_main_poster([g = gtk](zub_reactive::Job job) { g->post(std::move(job)); });
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(owned), window, WIDTH, HEIGHT));
        gtk->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        scope = zub_reactive::Scope::root().create_child();
    }
    void TearDown() override
    {
        if (scope.is_alive())
            scope.dispose();
        zub_reactive::flush_sync();
        // The backend goes with the tree, while the display is still there.
        zub_core::tree::uninstall_tree();
    }
    void settle()
    {
        zub_reactive::flush_sync();
        zub_core::tree::with_tree([this](zub_core::tree::TreeOps& t) {
            t.set_root_size(root, WIDTH, HEIGHT);
            t.layout_if_needed();
        });
    }
    GtkWidget* view_of(zub_core::tree::RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_handle_any(node); });
        return handle ? widget(*handle) : nullptr;
    }

    Gtk* gtk = nullptr;
    zub_spec::Handle window;
    zub_core::tree::RNode root;
    zub_reactive::Scope scope;
};

} // namespace zub_toolkit_gtk::testing
