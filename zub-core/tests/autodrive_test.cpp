// The launch-time drive: the script's grammar, each verb's event, and the
// window snapshot written as a PNG.

#include <gtest/gtest.h>

#include <mutex>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/autodrive/autodrive.hpp>

#include "tree_support.hpp"

namespace ev = zub_spec::events;
using tree_support::RNode;
using tree_support::Tree;

namespace {

class Autodrive : public tree_support::TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        auto layout = std::make_shared<tree_support::AtRects>();
        rects = layout->rects;
        board = container(root, layout);
    }

    RNode element(std::string id, zub_geometry::Rect rect = { 0, 0, 100, 40 })
    {
        RNode n = label(board, id);
        (*rects)[n] = rect;
        with([&](Tree& t) {
            t.set_id(n, id);
            t.on_event(n, zub_core::tree::EventHandler([this, id](const zub_spec::Event& e) { seen.emplace_back(id, e); }));
        });
        with([](Tree& t) {
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
        return n;
    }

    std::vector<std::string> warnings(const std::string& script)
    {
        std::vector<std::string> out;
        std::mutex m;
        {
            zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
                if (r.target == "zub_core") {
                    std::lock_guard lock(m);
                    out.emplace_back(r.message);
                }
            });
            zub_core::autodrive(script);
        }
        return out;
    }

    RNode board;
    std::shared_ptr<std::map<RNode, zub_geometry::Rect>> rects;
    std::vector<std::pair<std::string, zub_spec::Event>> seen;
};

TEST_F(Autodrive, EachVerbSendsItsEvent)
{
    element("stepper");
    element("theme_picker");
    element("same_site_blocking");
    element("address_bar");
    element("zub_split_divider", { 0, 0, 20, 200 });
    struct Case {
        const char* script;
        std::vector<zub_spec::Event> events;
    };
    const Case cases[] = {
        { "address_bar:press", { ev::Pressed {} } },
        { ";;address_bar:press;", { ev::Pressed {} } },
        { "address_bar", {} },
        { "address_bar:tap", { ev::Tap { 50, 20 } } },
        { "stepper:value:2.5e1", { ev::ValueChanged { 25 } } },
        { "stepper:value:abc", { ev::ValueChanged { 0 } } },
        { "stepper:value:inf", { ev::ValueChanged { 0 } } },
        { "stepper:value", {} },
        { "theme_picker:select:-2", { ev::Selected { static_cast<std::size_t>(-2) } } },
        { "theme_picker:select:+3", { ev::Selected { 3 } } },
        { "theme_picker:select:+", { ev::Selected { static_cast<std::size_t>(-1) } } },
        { "theme_picker:select:99999999999999999999", { ev::Selected { static_cast<std::size_t>(-1) } } },
        { "same_site_blocking:toggle:True", { ev::Toggled { false } } },
        { "same_site_blocking:toggle:true", { ev::Toggled { true } } },
        { "address_bar:fly:now", {} },
        { "zub_split_divider:drag:10:-5",
          { ev::Drag { 10, 100, 0, 0, zub_spec::Phase::Began }, ev::Drag { 20, 95, 10, -5, zub_spec::Phase::Changed },
            ev::Drag { 20, 95, 10, -5, zub_spec::Phase::Ended } } },
        { "zub_split_divider:drag:10",
          { ev::Drag { 10, 100, 0, 0, zub_spec::Phase::Began }, ev::Drag { 10, 100, 0, 0, zub_spec::Phase::Changed },
            ev::Drag { 10, 100, 0, 0, zub_spec::Phase::Ended } } },
    };
    for (const Case& c : cases) {
        seen.clear();
        zub_core::autodrive(c.script);
        std::vector<zub_spec::Event> events;
        for (const auto& [id, e] : seen)
            events.push_back(e);
        EXPECT_EQ(events, c.events) << c.script;
    }
}

TEST_F(Autodrive, TheHeadIsEverythingBeforeTheFirstColon)
{
    element("tab");
    auto logged = warnings("tab:3:press;missing:press;tab:press");
    EXPECT_EQ(seen.size(), 1u); // "tab:3:press" only looks "tab" up: its verb is "3"
    EXPECT_EQ(logged, (std::vector<std::string> { "zub autodrive: id \"missing\" not found" }));
}

TEST_F(Autodrive, TextTypesIntoTheElementAndNeedsItsArgument)
{
    element("find_field");
    zub_core::autodrive("find_field:text");
    EXPECT_TRUE(seen.empty());
    zub_core::autodrive("find_field:text:");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().second, zub_spec::Event(ev::TextChanged { "" }));
}

TEST_F(Autodrive, AShotWritesThePngOfTheWindowToThePathWithItsColons)
{
    element("address_bar");
    kit->set_snapshot_painter([](std::uint32_t, std::uint32_t, std::vector<std::uint8_t>& rgba) {
        std::fill(rgba.begin(), rgba.end(), std::uint8_t { 200 });
    });
    zub_spec::WindowOptions options;
    options.width = 800;
    options.height = 600;
    with([&](Tree& t) { (void)t.open_window_root(options, false); });
    zub_base::testing::TempDir dir("zub-autodrive");
    const std::string path = (dir.path() / "x:y.png").string();
    auto logged = warnings("address_bar:press;shot:" + path);
    EXPECT_EQ(logged, std::vector<std::string> {});
    EXPECT_EQ(seen.size(), 1u);
    auto bytes = zub_base::read_file(path);
    ASSERT_TRUE(bytes.is_ok() && bytes.value());
    EXPECT_EQ(bytes.value()->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

} // namespace
