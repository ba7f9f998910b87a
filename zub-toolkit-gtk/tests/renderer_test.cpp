// Which renderer draws the windows: cairo where GL would run in software.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

// The test display is Xvfb, whose GL is Mesa's software rasteriser.
TEST(Renderer, SoftwareGlDrawsWithCairoUnlessTheUserChoseARenderer)
{
    gtk_init();
    std::string before = std::getenv("GSK_RENDERER") ? std::getenv("GSK_RENDERER") : "";
    auto gl = gl_renderer();
    ASSERT_TRUE(gl.has_value()) << "Xvfb offers GL";
    EXPECT_TRUE(is_software_gl(*gl)) << *gl;

    ::unsetenv("GSK_RENDERER");
    EXPECT_EQ(choose_renderer(), std::optional<std::string>("cairo"));
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "cairo");

    ::setenv("GSK_RENDERER", "gl", 1);
    EXPECT_EQ(choose_renderer(), std::nullopt) << "an explicit choice stands";
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "gl");

    ::setenv("GSK_RENDERER", before.c_str(), 1);
}

} // namespace
} // namespace zub_toolkit_gtk::render
