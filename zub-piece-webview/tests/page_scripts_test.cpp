#include <gtest/gtest.h>

#include <zub_piece_webview/events.hpp>
#include <zub_piece_webview/page_scripts.hpp>

using namespace zub_piece_webview::content;

namespace {
PageContent content_with(std::vector<std::string> names)
{
    PageContent c;
    c.handler_names = std::move(names);
    c.styles = { std::make_shared<const std::string>("body{color:red}") };
    c.scripts = { UserScript("app();", InjectionTime::DocumentEnd, Frames::MainOnly) };
    return c;
}
} // namespace

TEST(PageScripts, BridgeOnlyWithHandlersThenStylesThenScripts)
{
    auto none = page_scripts(content_with({}), { BridgeTransport::WebKit {} }, false);
    ASSERT_EQ(none.size(), 2u) << "no handlers: no bridge";
    EXPECT_EQ(none[0].text(), style_script("body{color:red}"));
    EXPECT_EQ(none[0].injection_time, InjectionTime::DocumentStart);
    EXPECT_FALSE(none[0].main_frame_only);
    EXPECT_EQ(none[1].text(), "app();");
    EXPECT_EQ(none[1].injection_time, InjectionTime::DocumentEnd);
    EXPECT_TRUE(none[1].main_frame_only);

    auto with = page_scripts(content_with({ "a", "b" }), { BridgeTransport::WebKit {} }, false);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[0].text(), bridge_script({ "a", "b" }, { BridgeTransport::WebKit {} }));
    EXPECT_NE(with[0].text().find("const NAMES=[\"a\",\"b\"];"), std::string::npos);
    EXPECT_EQ(page_scripts(content_with({ "a" }), { BridgeTransport::WebKit {} }, true).size(), 2u)
        << "the renderer installs style sheets itself";
}

TEST(PageScripts, BridgeTextPerTransport)
{
    EXPECT_EQ(bridge_send_body({ BridgeTransport::WebKit {} }).size(), 223u);
    EXPECT_EQ(bridge_send_body({ BridgeTransport::PostMessage {} }).size(), 435u);
    EXPECT_EQ(bridge_send_body({ BridgeTransport::HostWebView {} }).size(), 394u);
    EXPECT_EQ(bridge_send_body({ BridgeTransport::HostFunction { "host.send" } }),
              "const id=next++;const e=JSON.stringify({zubMessage:name,id:id,payload:text});if(window!==window.top){"
              "host.send(e);return Promise.resolve(null);}return new Promise(r=>{waiting.set(id,r);host.send(e);});");

    std::string webkit = bridge_script({ "n" }, { BridgeTransport::WebKit {} });
    EXPECT_TRUE(webkit.starts_with("(()=>{if(window.zubMessage)return;const NAMES=[\"n\"];let next=1+Math.floor("));
    EXPECT_TRUE(webkit.ends_with("catch(e){return Promise.reject(e);}}});})();"));
    EXPECT_NE(webkit.find("payload==null?'':String(payload)"), std::string::npos);
    EXPECT_NE(webkit.find("r(v===undefined?null:v)"), std::string::npos) << "no answer settles with null";
    EXPECT_EQ(webkit.find("Object.freeze"), std::string::npos) << "no name shims on WebKit";
    EXPECT_EQ(bridge_script({ "n" }, { BridgeTransport::PostMessage {} }).find("Object.freeze"), std::string::npos);
    for (const BridgeTransport& t : { BridgeTransport { BridgeTransport::HostWebView {} }, BridgeTransport { BridgeTransport::HostFunction { "f" } } }) {
        std::string s = bridge_script({ "n" }, t);
        auto shims = s.find("for(const n of NAMES)");
        ASSERT_NE(shims, std::string::npos);
        EXPECT_EQ(s.size() - shims, 148u + 5u) << "the shims, then the closing text";
    }
    EXPECT_NE(bridge_script({ std::string("\xFF") }, { BridgeTransport::WebKit {} }).find("const NAMES=[];"), std::string::npos)
        << "names that cannot be written give the empty list";
}

TEST(PageScripts, StyleScriptQuotesTheSheet)
{
    std::string css = "a::after{content:\"</script>\\n\"}";
    std::string s = style_script(css);
    EXPECT_EQ(s, "(()=>{const css=" + zub_piece_webview::js_string_literal(css)
                     + ";const add=()=>{const r=document.head||document.documentElement;if(!r)return false;const "
                       "s=document.createElement('style');s.setAttribute('data-zub-user-style','');s.textContent=css;"
                       "r.appendChild(s);return true;};if(!add())document.addEventListener('readystatechange',add,{once:true});})();");
}
