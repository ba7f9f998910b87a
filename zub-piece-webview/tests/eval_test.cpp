#include <gtest/gtest.h>

#include <zub_piece_webview/eval.hpp>
#include <zub_piece_webview/web_view.hpp>

#include "support.hpp"

using namespace webview_support;
using wv::EvalError;
using wv::JsHandle;
using wv::WebPatch;

namespace {

struct EvalView {
    WebHarness& h;
    JsHandle js;
    RNode node;

    explicit EvalView(WebHarness& harness) : h(harness), js(h.in_scope([] { return JsHandle(); }))
    {
        node = h.build(h.in_scope([&] {
            auto url = zub_reactive::AnyBinding<std::string>::create(zub_reactive::Signal<std::string>::create("about:blank"));
            return wv::WebView(url).js(js);
        }));
    }
    std::vector<WebPatch::Eval> evals() const
    {
        std::vector<WebPatch::Eval> out;
        for (const auto& p : h.patches(node))
            if (const auto* e = std::get_if<WebPatch::Eval>(&p.value))
                out.push_back(*e);
        return out;
    }
    void reply(std::uint64_t id, std::string text) { h.emit(node, wv::EVENT_EVAL, static_cast<double>(id), std::move(text)); }
};

std::string ok(std::string_view json) { return "1\x1F" + std::string(json); }

// A result as one comparable text.
std::string shown(const wv::EvalResult& r) { return r ? "ok " + r.value() : "error " + r.error().text(); }

} // namespace

TEST(EvalError, FixedTexts)
{
    EXPECT_EQ(EvalError::unsupported().text(), "javascript evaluation is unsupported here");
    EXPECT_EQ(EvalError::gone().text(), "the web view is gone");
    EXPECT_EQ(EvalError::script("TypeError", "x is not a function").text(), "TypeError: x is not a function");
    EXPECT_EQ(EvalError::undecodable("zz").text(), "undecodable reply: zz");
}

TEST(EvalReplies, DecodeTable)
{
    struct Case {
        std::string reply;
        wv::EvalResult want;
    };
    Case cases[] = {
        { ok("42"), std::string("42") },
        { ok("{\"a\":[1,\"x\"]}"), std::string("{\"a\":[1,\"x\"]}") },
        { "0\x1FTypeError\x1F" "bad", zub_base::Err { EvalError::script("TypeError", "bad") } },
        { "0\x1Fno second separator", zub_base::Err { EvalError::script("Error", "no second separator") } },
        { "10\x1Fx", zub_base::Err { EvalError::undecodable("10\x1Fx") } },
        { "no separator", zub_base::Err { EvalError::undecodable("no separator") } },
        { "2\x1Fx", zub_base::Err { EvalError::undecodable("2\x1Fx") } },
        // The page controls the reply: a success that is not JSON is not a value.
        { ok("undefined}"), zub_base::Err { EvalError::undecodable(ok("undefined}")) } },
        { ok(std::string(200, '[')), zub_base::Err { EvalError::undecodable(ok(std::string(200, '['))) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(wv::decode(c.reply)), shown(c.want)) << c.reply;
    auto huge = wv::decode(ok("\"" + std::string(wv::MAX_EVAL_REPLY_BYTES, 'a') + "\""));
    ASSERT_FALSE(huge);
    EXPECT_LT(huge.error().text().size(), 200u) << "an over-long reply is refused without being copied";
}

TEST(EvalWrappers, QuoteTheCodeAndKeepTheReplyFormat)
{
    std::string code = "a\"b\\c\n\x1F\xE2\x80\xA8";
    std::string script = wv::wrap_script(code);
    EXPECT_TRUE(script.starts_with("(function(){var v;try{eval("));
    EXPECT_TRUE(script.ends_with("})()"));
    EXPECT_NE(script.find("v=eval(" + wv::js_string_literal(code) + ")"), std::string::npos);
    EXPECT_NE(script.find("ZubEvalRefused"), std::string::npos);
    EXPECT_EQ(script.find('\x1F'), std::string::npos) << "separators are written as escapes";
    EXPECT_EQ(script.find('\n'), std::string::npos);

    std::string expr = wv::wrap_expression("1 + 2");
    EXPECT_TRUE(expr.starts_with("(function(){var v;try{v=(\n1 + 2\n)"));
    EXPECT_TRUE(expr.ends_with("})()"));
    EXPECT_EQ(expr.find("eval("), std::string::npos) << "the fallback runs without eval";
    EXPECT_NE(expr.find("TypeError"), std::string::npos);
}

TEST(JsHandle, RequestIdsStartAtOneAndTheReplyResolves)
{
    on_fresh_thread([] {
        WebHarness h;
        EvalView v(h);
        auto first = spawn_capture(v.js.eval("1 + 1"));
        auto second = spawn_capture(v.js.eval("document.title"));
        ASSERT_EQ(v.evals().size(), 2u);
        EXPECT_EQ(v.evals()[0].id, 1u);
        EXPECT_EQ(v.evals()[1].id, 2u);
        EXPECT_EQ(v.evals()[0].script, wv::wrap_script("1 + 1"));
        v.reply(2, ok("\"T\""));
        v.reply(1, ok("2"));
        h.settle();
        ASSERT_TRUE(*first.out && **first.out);
        EXPECT_EQ((*first.out)->value(), "2");
        EXPECT_EQ((*second.out)->value(), "\"T\"");
        EXPECT_EQ(wv::pending_counts().nodes, 0u);
        auto third = spawn_capture(v.js.eval("3"));
        EXPECT_EQ(v.evals().back().id, 3u) << "ids are never reused";
    });
}

TEST(JsHandle, RefusedEvalRetriesWithTheExpressionOnce)
{
    on_fresh_thread([] {
        WebHarness h;
        EvalView v(h);
        auto r = spawn_capture(v.js.eval("6 * 7"));
        v.reply(1, "0\x1FZubEvalRefused\x1FRefused to evaluate a string");
        h.settle();
        ASSERT_EQ(v.evals().size(), 2u);
        EXPECT_EQ(v.evals()[1].id, 1u);
        EXPECT_EQ(v.evals()[1].script, wv::wrap_expression("6 * 7"));
        EXPECT_FALSE(*r.out);
        v.reply(1, ok("42"));
        h.settle();
        EXPECT_EQ((*r.out)->value(), "42");

        auto statements = spawn_capture(v.js.eval("var a = 1; a"));
        v.reply(2, "0\x1FZubEvalRefused\x1Fno eval");
        v.reply(2, "0\x1FZubEvalRefused\x1Fno eval");
        h.settle();
        ASSERT_TRUE(*statements.out);
        EXPECT_EQ((*statements.out)->error(), EvalError::script("EvalError", "no eval"))
            << "a second refusal has no fallback left";
    });
}

TEST(JsHandle, GoneAndUnsupportedAreDecidedBeforeSending)
{
    on_fresh_thread([] {
        WebHarness h;
        JsHandle unbound = h.in_scope([] { return JsHandle(); });
        auto r = spawn_capture(unbound.eval("1"));
        ASSERT_TRUE(*r.out);
        EXPECT_EQ((*r.out)->error(), EvalError::gone());
        EXPECT_EQ(wv::pending_counts().futures, 0u);

        // What the build writes for a view it made blocked.
        EvalView v(h);
        v.js.unsupported().set(true);
        auto refused = spawn_capture(v.js.eval("1"));
        ASSERT_TRUE(*refused.out);
        EXPECT_EQ((*refused.out)->error(), EvalError::unsupported());
        EXPECT_TRUE(v.evals().empty());
        EXPECT_FALSE(wv::is_blocked(v.node)) << "the native engine isolates private profiles itself";
    });
}

TEST(JsHandle, ReleasedViewFailsPendingRequestsAndDroppedFuturesLeaveNothing)
{
    on_fresh_thread([] {
        WebHarness h;
        EvalView v(h);
        auto pending = spawn_capture(v.js.eval("new Promise(()=>{})"));
        {
            auto dropped = v.js.eval("2");
            zub_async::Waker none(nullptr, 0);
            zub_async::Context cx(none);
            EXPECT_TRUE(dropped.poll(cx).is_pending());
            EXPECT_EQ(wv::pending_counts().futures, 2u);
        }
        EXPECT_EQ(wv::pending_counts().futures, 1u) << "the dropped request is forgotten";
        v.reply(2, ok("2"));
        h.settle();
        EXPECT_EQ(wv::pending_counts().nodes, 1u) << "its late reply changes nothing";

        h.scope.dispose();
        h.settle();
        ASSERT_TRUE(*pending.out) << "no longer pending once the view is gone";
        EXPECT_EQ((*pending.out)->error(), EvalError::gone());
        EXPECT_EQ(wv::pending_counts().nodes, 0u);
        EXPECT_EQ(wv::pending_counts().fallbacks, 0u);
    });
}

TEST(JsHandle, NoRendererForTheKindIsGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Which kinds lack a renderer is known process-wide: run apart.
    EXPECT_EXIT(
        {
            bool ok = false;
            on_fresh_thread([&] {
                WebHarness h(false);
                EvalView v(h);
                auto r = spawn_capture(v.js.eval("1"));
                ok = *r.out && !**r.out && (*r.out)->error() == EvalError::gone() && v.evals().empty();
            });
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(JsHandle, WebsiteDataRequests)
{
    on_fresh_thread([] {
        WebHarness h;
        EvalView v(h);
        auto cookies = spawn_capture(v.js.data_request("cookies", "https://a/", ""));
        auto clear = spawn_capture(v.js.clear_data());
        ASSERT_EQ(v.evals().size(), 2u);
        EXPECT_EQ(v.evals()[0].script, R"(zub-web-data:{"cookie":"","operation":"cookies","url":"https://a/"})");
        EXPECT_EQ(v.evals()[1].script, R"(zub-web-data:{"cookie":"","operation":"clear","url":""})");
        v.reply(1, "0\x1FZubEvalRefused\x1Fx");
        h.settle();
        EXPECT_EQ((*cookies.out)->error(), EvalError::script("EvalError", "x")) << "no fallback for data requests";

        auto host_cookie = spawn_capture(v.js.set_cookie("https://a.example/", "__Host-id=1; Path=/; Secure"));
        EXPECT_EQ(v.evals().size(), 3u);
        auto refused = spawn_capture(v.js.set_cookie("https://a.example/", "__Host-id=1; Path=/; Secure; Domain=a.example"));
        ASSERT_TRUE(*refused.out);
        EXPECT_EQ((*refused.out)->error(), EvalError::unsupported());
        EXPECT_EQ(v.evals().size(), 3u) << "nothing sent for a refused cookie";
    });
}

TEST(EvalOperation, AnswersThroughTheCallback)
{
    on_fresh_thread([] {
        WebHarness h;
        EvalView v(h);
        auto answer = std::make_shared<std::optional<zub_base::Result<std::string, std::string>>>();
        EXPECT_TRUE(zub_core::tree::piece_operation(v.node, wv::EVAL_OPERATION, "1+1",
                                                    [answer](zub_base::Result<std::string, std::string> r) { *answer = std::move(r); }));
        ASSERT_EQ(v.evals().size(), 1u);
        EXPECT_EQ(v.evals()[0].script, wv::wrap_script("1+1"));
        v.reply(v.evals()[0].id, "0\x1FSyntaxError\x1Funexpected");
        h.settle();
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->error(), "SyntaxError: unexpected");

        wv::mark_blocked(v.node);
        *answer = std::nullopt;
        zub_core::tree::piece_operation(v.node, wv::EVAL_OPERATION, "1",
                                        [answer](zub_base::Result<std::string, std::string> r) { *answer = std::move(r); });
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->error(), "javascript evaluation is unsupported here");
        EXPECT_EQ(v.evals().size(), 1u);
        wv::unmark_blocked(v.node);

        RNode canvas = h.in_scope([&] {
            BuildCx cx(h.root);
            return cx.leaf(wv::CANVAS_KIND, std::any(zub_spec::props::CanvasProps {}), zub_core::build::Flex {});
        });
        *answer = std::nullopt;
        zub_core::tree::piece_operation(canvas, wv::EVAL_OPERATION, "1",
                                        [answer](zub_base::Result<std::string, std::string> r) { *answer = std::move(r); });
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->error(), "javascript evaluation is unsupported here") << "a canvas without a web view surface";

        *answer = std::nullopt;
        zub_core::tree::piece_operation(v.node, wv::EVAL_OPERATION, "1",
                                        [answer](zub_base::Result<std::string, std::string> r) { *answer = std::move(r); });
        h.scope.dispose();
        h.settle();
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->error(), "the web view is gone");
    });
}
