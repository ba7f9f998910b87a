#include <gtest/gtest.h>

#include <zub_piece_webview/renderer.hpp>

#include "support.hpp"

using namespace webview_support;
using wv::WebPatch;
using wv::WebProfile;
using wv::WebRenderer;
namespace renderer = zub_piece_webview::renderer;

TEST(WebProfile, StorageKeyIsStableAndTellsProfilesApart)
{
    EXPECT_EQ(WebProfile::default_profile().storage_key(), "zub-81c6e5760db09e9a") << "the hash of \":None:false\"";
    EXPECT_EQ(WebProfile {}.storage_key(), WebProfile::default_profile().storage_key());
    EXPECT_EQ((WebProfile { "work", std::nullopt, false }).storage_key(), "zub-23c8be84412e20a1");
    EXPECT_EQ((WebProfile { "work", std::nullopt, true }).storage_key(), "zub-c4b7db618ee8e446") << "private differs";
    EXPECT_EQ((WebProfile { "", std::string("a\"b"), false }).storage_key(), "zub-2c0e27b0fcae6fd2")
        << "the identifier quoted with its quote escaped";
}

TEST(WebPatch, KindsInOrderAndNoPayloadInTheDebugText)
{
    std::vector<WebPatch> all = {
        { WebPatch::Navigate { "u" } }, { WebPatch::GoBack {} },      { WebPatch::GoForward {} },
        { WebPatch::Stop {} },          { WebPatch::Reload {} },      { WebPatch::ReloadFromOrigin {} },
        { WebPatch::Eval { 7, "s" } },  { WebPatch::ReportState {} }, { WebPatch::SetZoom { 2 } },
        { WebPatch::SetDesktopMode {} }, { WebPatch::SetJavaScript {} }, { WebPatch::SetRuleLists {} },
        { WebPatch::AnswerMessage {} }, { WebPatch::AnswerMedia {} }, { WebPatch::AnswerPrompt { 3, "{}" } },
    };
    std::vector<std::string_view> names = { "Navigate", "GoBack", "GoForward", "Stop", "Reload", "ReloadFromOrigin", "Eval",
                                            "ReportState", "SetZoom", "SetDesktopMode", "SetJavaScript", "SetRuleLists",
                                            "AnswerMessage", "AnswerMedia", "AnswerPrompt" };
    ASSERT_EQ(all.size(), 15u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].value.index(), i);
        EXPECT_EQ(all[i].kind_name(), names[i]);
    }
    WebPatch secret { WebPatch::AnswerPrompt { 9, R"({"ok":true,"user":"u","password":"hunter2"})" } };
    EXPECT_EQ(secret.debug_text(), "AnswerPrompt(9)");
    EXPECT_EQ((WebPatch { WebPatch::Eval { 4, "document.cookie" } }).debug_text(), "Eval(4)");
}

namespace {
zub_spec::Handle make_none(const wv::WebProps&, zub_spec::NodeId) { return nullptr; }
bool update_none(const zub_spec::Handle&, const WebPatch&) { return false; }
bool release_none(const zub_spec::Handle&) { return false; }
const renderer::gtk::Host FIRST { make_none, update_none, release_none, { 0, 0, 0 } };
const renderer::gtk::Host SECOND { make_none, update_none, release_none, { 0, 0, 0 } };
} // namespace

TEST(RendererRegistry, NothingRegisteredMeansNoSecondEngine)
{
    EXPECT_TRUE(wv::available(WebRenderer::WebView));
    EXPECT_FALSE(wv::available(WebRenderer::Servo));
    for (auto support : { wv::zoom_support(WebRenderer::Servo), wv::request_filter_support(WebRenderer::Servo),
                          wv::private_browsing_support(WebRenderer::Servo), wv::profile_support(WebRenderer::Servo),
                          wv::clear_data_support(WebRenderer::Servo) })
        EXPECT_EQ(support, zub_spec::Support::Unsupported);
    EXPECT_EQ(renderer::capabilities(WebRenderer::WebView), std::nullopt);
    EXPECT_EQ(renderer::capabilities(WebRenderer::Servo), std::nullopt);
    // The WebKitGTK answers: sub-resources are decided in the web process, and
    // named network sessions always exist.
    EXPECT_EQ(wv::request_filter_support(WebRenderer::WebView), zub_spec::Support::Native);
    EXPECT_EQ(wv::profile_support(WebRenderer::WebView), zub_spec::Support::Native);
    EXPECT_EQ(wv::profile_support(), zub_spec::Support::Native);
    EXPECT_EQ(wv::debug_name(WebRenderer::Servo), "Servo");
}

TEST(RendererRegistry, RegistrationRules)
{
    // The slots are process-wide: run where nothing else registers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto native = renderer::gtk::register_host(WebRenderer::WebView, FIRST);
            bool ok = !native && renderer::message(native.error()) == "the native renderer cannot be replaced";
            bool first = renderer::gtk::register_host(WebRenderer::Servo, FIRST).is_ok();
            bool again = renderer::gtk::register_host(WebRenderer::Servo, FIRST).is_ok();
            auto other = renderer::gtk::register_host(WebRenderer::Servo, SECOND);
            ok = ok && first && again && !other
                && renderer::message(other.error()) == "renderer already registered by another adapter"
                && renderer::gtk::get(WebRenderer::Servo) == &FIRST && wv::available(WebRenderer::Servo);
            renderer::surface::Host surface {};
            std::thread([&] {
                auto off_thread = renderer::surface::register_host(WebRenderer::Servo, surface);
                ok = ok && !off_thread && renderer::message(off_thread.error()) == "register the renderer on the UI thread";
            }).join();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RendererSupport, ReplyFormatsAndDataRequests)
{
    EXPECT_EQ(renderer::success_json("{ \"a\" : [1, 2] }"), "1\x1F{\"a\":[1,2]}");
    EXPECT_EQ(renderer::success_json("not json"), "1\x1Fnull");
    EXPECT_EQ(renderer::engine_error("WebKitError", "boom"), "0\x1FWebKitError\x1F" "boom");
    EXPECT_EQ(renderer::data_request("zub-web-data:"), "null") << "13 bytes: the marker alone";
    EXPECT_EQ(renderer::data_request("zub-web-data"), std::nullopt) << "12 bytes";
    EXPECT_EQ(renderer::data_request("zub-web-data:{ \"operation\":\"clear\" }"), R"({"operation":"clear"})");
    EXPECT_EQ(renderer::data_request("zub-web-data:{"), "null");
    EXPECT_EQ(renderer::data_request("document.title"), std::nullopt);
}

TEST(SendPatch, ReachesTheRendererThroughTheTree)
{
    on_fresh_thread([] {
        WebHarness h;
        RNode node = h.in_scope([&] {
            BuildCx cx(h.root);
            return cx.leaf(wv::WEBVIEW_KIND, std::any(wv::WebProps {}), zub_core::build::Flex {});
        });
        renderer::send_patch(node, WebPatch { WebPatch::Reload {} });
        EXPECT_EQ(h.patch_kinds(node), (std::vector<std::string> { "Reload" }));
        EXPECT_FALSE(renderer::surface::owns(node));
    });
}
