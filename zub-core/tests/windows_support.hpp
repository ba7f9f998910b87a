#pragma once

// A tree on the recording toolkit with the launch window adopted into the
// window service, and the recording run loop behind the main-thread posters.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/status/status.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_platform.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

#include "launch/posters.hpp"

namespace windows_support {

using zub_core::tree::RNode;
using zub_core::windows::WindowHandle;
using zub_spec::testing::MockPlatform;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

// A piece of one label.
inline zub_core::build::AnyPiece label_piece(std::string text = "content")
{
    return zub_core::build::PieceFn([text](zub_core::build::BuildCx& cx) {
        return cx.leaf("zub.label", zub_spec::props::LabelProps { .text = text }, {});
    });
}

// Lines logged while it lives, as "LEVEL target: message".
class LogCapture {
public:
    LogCapture()
        : m_observer([this](const zub_base::log::Record& r) {
              lines.push_back(std::string(zub_base::log::level_name(r.level)) + " " + std::string(r.target) + ": "
                              + std::string(r.message));
          })
    {
    }
    std::size_t count_containing(std::string_view text) const
    {
        std::size_t n = 0;
        for (const auto& line : lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> lines;

private:
    zub_base::log::Observer m_observer;
};

class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zub_core::launch_detail::attach_platform(&platform);
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::WindowOptions main_options;
        main_options.width = 800;
        main_options.height = 600;
        zub_spec::Handle main_view = kit->open_window(zub_spec::NodeId::none(), main_options, false);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), main_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        zub_core::windows::adopt_initial_window(root, zub_reactive::Scope::root().create_child());
        zub_core::status::set_keep_running(zub_core::status::KeepRunning::FollowStatusItems);
    }

    void TearDown() override
    {
        zub_core::lifecycle::reset_handlers();
        zub_core::status::set_keep_running(zub_core::status::KeepRunning::FollowStatusItems);
        zub_core::tree::uninstall_tree();
        zub_core::launch_detail::detach_platform();
    }

    WindowHandle open(std::string title, std::optional<std::string> key = std::nullopt, bool auxiliary = false)
    {
        zub_spec::WindowOptions options;
        options.title = std::move(title);
        options.key = std::move(key);
        options.auxiliary = auxiliary;
        return zub_core::windows::open_window(std::move(options), [] { return label_piece(); });
    }

    MockView& window_view(RNode window)
    {
        auto handle = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_handle_any(window); });
        return MockToolkit::view(*handle);
    }

    void emit(RNode window, zub_spec::Event event) { kit->emit(window.id(), std::move(event)); }

    MockPlatform platform;
    MockToolkit* kit = nullptr;
    RNode root;
};

} // namespace windows_support
