#pragma once

// Settings on the recording toolkit. The settings, the preferences, the
// reactive runtime and the General group's wiring are all per thread, so
// each test body runs on a thread of its own with its own tree (the launch
// window adopted by the window service), a memory store of preferences and
// the recording main queue behind the main-thread poster.

#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_piece_settings/model.hpp>
#include <zub_pieces/testing/pieces_fixture.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace settings_test {

using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

// Lines logged while it lives, as "target: message".
class LogLines {
public:
    LogLines()
        : m_observer([this](const zub_base::log::Record& r) {
              lines.push_back(std::string(r.target) + ": " + std::string(r.message));
          })
    {
    }
    std::vector<std::string> lines;

private:
    zub_base::log::Observer m_observer;
};

struct Harness {
    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;
    std::shared_ptr<zub_part_preferences::typed::MemoryStore> store;

    // With `setup` run before the tree exists (capabilities of the toolkit).
    template <class Setup>
    explicit Harness(Setup&& setup)
    {
        pieces_support::main_queue();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        setup(*kit);
        zub_spec::WindowOptions main_options;
        main_options.width = 800;
        main_options.height = 600;
        zub_spec::Handle main_view = kit->open_window(zub_spec::NodeId::none(), main_options, false);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), main_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        zub_core::windows::adopt_initial_window(root, zub_reactive::Scope::root().create_child());
        store = std::make_shared<zub_part_preferences::typed::MemoryStore>();
        zub_part_preferences::typed::install_store(store);
        scope = zub_reactive::Scope::root().create_child();
    }

    ~Harness()
    {
        if (scope.is_alive())
            scope.dispose();
        settle();
        zub_core::windows::reset_windows();
        zub_core::tree::uninstall_tree();
        zub_part_preferences::typed::install_store(nullptr);
    }

    template <class P>
    RNode build(P piece)
    {
        return scope.enter([&] {
            zub_core::build::BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
    }

    // Ends the turn: the dirty reactions, then what was posted, then the reactions again.
    void settle()
    {
        zub_reactive::flush_sync();
        pieces_support::main_queue().run_all();
        zub_reactive::flush_sync();
    }

    std::optional<RNode> find(std::string_view id)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.find_by_id(id); });
    }
    // The node carrying the id, where the id sits on a wrapper: the control inside it.
    RNode target(std::string_view id)
    {
        std::optional<RNode> node = find(id);
        EXPECT_TRUE(node.has_value()) << "no node carries " << id;
        if (!node)
            return RNode::null();
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.element_target(*node); });
    }
    MockView& view(RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
        EXPECT_TRUE(handle.has_value());
        return MockToolkit::view(*handle);
    }
    std::string kind(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return std::string(t.node_kind(node).value_or("")); });
    }
    std::vector<RNode> children(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) {
            auto& tree = static_cast<zub_core::tree::Tree&>(t);
            auto* data = tree.node(node);
            return data ? data->children : std::vector<RNode> {};
        });
    }
    // Every node below `node` (itself included) of that kind, in tree order.
    std::vector<RNode> all_of_kind(RNode node, std::string_view wanted)
    {
        std::vector<RNode> out;
        if (kind(node) == wanted)
            out.push_back(node);
        for (RNode child : children(node))
            for (RNode found : all_of_kind(child, wanted))
                out.push_back(found);
        return out;
    }
    void emit(RNode node, zub_spec::Event event) { kit->emit(node.id(), std::move(event)); }

    // What a label shows now: its first text and every text patch since.
    std::string label_text(RNode node)
    {
        MockView& v = view(node);
        std::string text;
        if (const auto* props = v.props_as<zub_spec::props::LabelProps>())
            text = props->text;
        for (const auto& patch : v.patches_as<zub_spec::props::LabelPatch>())
            if (const auto* changed = std::get_if<zub_spec::props::LabelPatch::Text>(&patch.value))
                text = changed->text;
        return text;
    }
    // Whether a button is enabled now.
    bool button_enabled(RNode node)
    {
        MockView& v = view(node);
        bool enabled = true;
        if (const auto* props = v.props_as<zub_spec::props::ButtonProps>())
            enabled = props->enabled;
        for (const auto& patch : v.patches_as<zub_spec::props::ButtonPatch>())
            if (const auto* changed = std::get_if<zub_spec::props::ButtonPatch::Enabled>(&patch.value))
                enabled = changed->enabled;
        return enabled;
    }
};

// The row's payload of that kind; a row of another kind fails the test.
template <class K>
const K& payload(const zub_piece_settings::Row& row)
{
    const K* found = row.kind.get_if<K>();
    if (!found)
        throw std::logic_error("the row is of another kind");
    return *found;
}
inline const zub_piece_settings::RowKind::Choice& choice_of(const zub_piece_settings::Row& row)
{
    return payload<zub_piece_settings::RowKind::Choice>(row);
}
// The node's first properties of that type; another type fails the test.
template <class T>
const T& first_props(MockView& view)
{
    const T* found = view.props_as<T>();
    if (!found)
        throw std::logic_error("the node has properties of another type");
    return *found;
}

// Runs the body with a fresh harness on a thread of its own.
template <class Setup, class F>
void on_fresh_thread(Setup&& setup, F&& body)
{
    std::thread thread([&] {
        Harness h(setup);
        body(h);
    });
    thread.join();
}

template <class F>
void on_fresh_thread(F&& body)
{
    on_fresh_thread([](MockToolkit&) {}, std::forward<F>(body));
}

} // namespace settings_test
