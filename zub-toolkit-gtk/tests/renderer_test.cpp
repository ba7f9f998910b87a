// Which renderer draws the windows: cairo where GL would run in software.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_toolkit_gtk/gtk.hpp>

#include "leak_check.hpp"
#include "render/renderer.hpp"

namespace zub_toolkit_gtk::render {
namespace {

TEST(Renderer, TellsSoftwareGlFromHardware)
{
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Google SwiftShader", true },
        { "Mesa X11 Software Rasterizer", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
        { "NVIDIA GeForce GTX 1080/PCIe/SSE2", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_software_gl(c.renderer), c.software) << c.renderer;
}

// Xvfb's GL is GLX over Mesa, which names its renderer without a context:
// the name must be the one a context reads, or the choice would change.
TEST(Renderer, TheQueriedNameIsTheOneAContextReads)
{
    leak_check::init_gtk();
    auto queried = queried_gl_renderer();
    auto read = context_gl_renderer();
    ASSERT_TRUE(queried.has_value()) << "GDK draws with GLX on Xvfb and Mesa answers the query";
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*queried, *read);
    EXPECT_EQ(gl_renderer(), queried);
}

// The test display is Xvfb, whose GL is Mesa's software rasteriser.
TEST(Renderer, SoftwareGlDrawsWithCairoUnlessTheUserChoseARenderer)
{
    leak_check::init_gtk();
    std::string before = std::getenv("GSK_RENDERER") ? std::getenv("GSK_RENDERER") : "";
    auto gl = gl_renderer();
    ASSERT_TRUE(gl.has_value()) << "Xvfb offers GL";
    EXPECT_TRUE(is_software_gl(*gl)) << *gl;

    ::unsetenv("GSK_RENDERER");
    auto chose = choose_renderer();
    ASSERT_TRUE(chose.has_value());
    EXPECT_EQ(chose->renderer, "cairo");
    EXPECT_EQ(chose->why, "GL is drawn in software here (" + *gl + "): windows draw with cairo; GSK_RENDERER=gl keeps GL");
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "cairo");

    ::setenv("GSK_RENDERER", "gl", 1);
    EXPECT_FALSE(choose_renderer().has_value()) << "an explicit choice stands";
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "gl");
    EXPECT_EQ(zub_toolkit_gtk::software_gl(), gl) << "GL is what it is, whatever the windows draw with";

    ::setenv("GSK_RENDERER", before.c_str(), 1);
}

} // namespace
} // namespace zub_toolkit_gtk::render
