#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

using namespace zub_spec;
using zub_spec::testing::MockToolkit;

namespace {

struct LogCapture {
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        if (r.target == LOG_TARGET || r.target == placeholder::LOG_TARGET)
            lines.emplace_back(r.message);
    } };
};

Renderer stepper(int tag)
{
    Renderer r;
    r.kind = "zub.piece.stepper";
    r.make = [tag](Toolkit&, const std::any&, NodeId) {
        Handle h = MockToolkit::make_view();
        MockToolkit::view(h).reading.number = tag;
        return h;
    };
    r.measure = [](Toolkit&, const Handle&, Proposal) { return zub_geometry::Size { 90, 22 }; };
    return r;
}

Renderer first_stepper() { return stepper(1); }
Renderer second_stepper() { return stepper(2); }
Renderer webview()
{
    Renderer r;
    r.kind = "zub.piece.webview";
    r.make = [](Toolkit&, const std::any&, NodeId) { return MockToolkit::make_view(); };
    r.measure = render::fill_measure;
    r.release = [](Toolkit&, const Handle& h) { MockToolkit::view(h).reading.text = "released by renderer"; };
    return r;
}

} // namespace

TEST(Registry, LaterRegistrationWinsWithOneWarning)
{
    LogCapture log;
    const RendererFn list[] = { first_stepper, webview, second_stepper };
    Registry registry = Registry::from_list(list);
    EXPECT_EQ(registry.size(), 2u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "duplicate renderer for piece kind \"zub.piece.stepper\" \xE2\x80\x94 later registration wins");

    MockToolkit toolkit;
    const Renderer* r = registry.get("zub.piece.stepper");
    ASSERT_NE(r, nullptr);
    Handle h = r->make(toolkit, std::any(), NodeId::none());
    EXPECT_EQ(MockToolkit::view(h).reading.number, 2.0) << "the second renderer made it";
    EXPECT_EQ(registry.get("zub.piece.datepicker"), nullptr);
}

TEST(Registry, ReleaseCallsOnlyAnExistingReleaseStep)
{
    MockToolkit toolkit;
    const RendererFn list[] = { first_stepper, webview };
    Registry registry = Registry::from_list(list);
    Handle a = MockToolkit::make_view();
    Handle b = MockToolkit::make_view();
    registry.release("zub.piece.webview", toolkit, a);
    registry.release("zub.piece.stepper", toolkit, b); // no release step
    registry.release("zub.piece.unknown", toolkit, b); // no renderer
    EXPECT_EQ(MockToolkit::view(a).reading.text, "released by renderer");
    EXPECT_FALSE(MockToolkit::view(b).reading.text);
}

TEST(Render, FillMeasureLeavesOpenDimensionsAtZero)
{
    MockToolkit toolkit;
    Handle h = MockToolkit::make_view();
    EXPECT_EQ(render::fill_measure(toolkit, h, { 300, std::nullopt }), (zub_geometry::Size { 300, 0 }));
    EXPECT_EQ(render::fill_measure(toolkit, h, { std::nullopt, 40 }), (zub_geometry::Size { 0, 40 }));
    EXPECT_EQ(render::fill_measure(toolkit, h, {}), (zub_geometry::Size { 0, 0 }));
}

TEST(PropsOf, WrongTypeReportsAPlaceholderOnce)
{
    LogCapture log;
    std::any label = props::LabelProps { .text = "hi" };
    const auto* typed = props_of<props::LabelProps>("zub.label", "mock", label);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->text, "hi");
    EXPECT_TRUE(log.lines.empty());

    std::any wrong = props::ButtonProps {};
    EXPECT_EQ(props_of<props::LabelProps>("zub.test.props-of", "mock", wrong), nullptr);
    EXPECT_EQ(props_of<props::LabelProps>("zub.test.props-of", "mock", std::any()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("\"zub.test.props-of\" on mock"), std::string::npos);
}
