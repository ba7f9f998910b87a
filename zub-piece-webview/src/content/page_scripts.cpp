#include <zub_piece_webview/page_scripts.hpp>

#include <zub_piece_webview/events.hpp>

#include "../lib/json.hpp"

namespace zub_piece_webview::content {

UserScript::UserScript(std::string source_, InjectionTime time, Frames frames)
    : source(std::make_shared<const std::string>(std::move(source_))),
      injection_time(time),
      main_frame_only(frames == Frames::MainOnly)
{
}

bool operator==(const UserScript& a, const UserScript& b)
{
    return a.injection_time == b.injection_time && a.main_frame_only == b.main_frame_only
        && (a.source == b.source || *a.source == *b.source);
}

namespace {

constexpr std::string_view BRIDGE_HEAD = "(()=>{if(window.zubMessage)return;const NAMES=";
constexpr std::string_view BRIDGE_STATE
    = ";let next=1+Math.floor(Math.random()*1e9);const waiting=new Map();const hooked=new Set();const "
      "settle=(id,v)=>{const r=waiting.get(id);if(r){waiting.delete(id);r(v===undefined?null:v);}};"
      "Object.defineProperty(window,'__zubMessageReply',{value:settle});const send=(name,text)=>{";
constexpr std::string_view BRIDGE_API
    = "};Object.defineProperty(window,'zubMessage',{value:(name,payload)=>{try{return "
      "send(String(name),payload==null?'':String(payload));}catch(e){return Promise.reject(e);}}});";
constexpr std::string_view NAME_SHIMS
    = "for(const n of NAMES){if(!(n in window))Object.defineProperty(window,n,{value:Object.freeze({postMessage:t=>{"
      "send(n,String(t)).catch(()=>{});}})});}";
constexpr std::string_view BRIDGE_TAIL = "})();";

constexpr std::string_view SEND_WEBKIT
    = "const h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers[name];if(!h)return "
      "Promise.reject(new Error('no handler '+name));return Promise.resolve(h.postMessage(text)).then(v=>v===undefined?"
      "null:v);";
constexpr std::string_view SEND_POST_MESSAGE
    = "const o=window[name];if(!o||typeof o.postMessage!=='function')return Promise.reject(new Error('no handler "
      "'+name));if(!hooked.has(name)){hooked.add(name);o.addEventListener('message',e=>{const "
      "d=String(e.data);if(d.charCodeAt(0)!==2)return;const "
      "i=d.indexOf('\\u0002',1);settle(+d.slice(1,i),d.charAt(i+1)==='1'?d.slice(i+2):null);});}const "
      "id=next++;return new Promise(r=>{waiting.set(id,r);o.postMessage('\\u0002'+id+'\\u0002'+text);});";
constexpr std::string_view SEND_HOST_WEBVIEW
    = "const w=window.chrome&&window.chrome.webview;if(!w)return Promise.reject(new Error('no "
      "host'));if(!hooked.has('')){hooked.add('');w.addEventListener('message',e=>{const d=e.data;if(d&&typeof "
      "d==='object'&&'zubMessageReply' in d)settle(d.zubMessageReply,d.value);});}const id=next++;return new "
      "Promise(r=>{waiting.set(id,r);w.postMessage(JSON.stringify({zubMessage:name,id:id,payload:text}));});";

std::string names_json(const std::vector<std::string>& names)
{
    detail::Json array = detail::Json::array();
    for (const auto& n : names)
        array.push_back(n);
    try {
        return array.dump(); // strict: a name that is not UTF-8 cannot be written
    } catch (const std::exception&) {
        return "[]";
    }
}

} // namespace

std::string bridge_send_body(const BridgeTransport& transport)
{
    struct Visitor {
        std::string operator()(const BridgeTransport::WebKit&) const { return std::string(SEND_WEBKIT); }
        std::string operator()(const BridgeTransport::PostMessage&) const { return std::string(SEND_POST_MESSAGE); }
        std::string operator()(const BridgeTransport::HostWebView&) const { return std::string(SEND_HOST_WEBVIEW); }
        std::string operator()(const BridgeTransport::HostFunction& f) const
        {
            return "const id=next++;const e=JSON.stringify({zubMessage:name,id:id,payload:text});if(window!==window.top){"
                + f.function + "(e);return Promise.resolve(null);}return new Promise(r=>{waiting.set(id,r);" + f.function
                + "(e);});";
        }
    };
    return std::visit(Visitor {}, transport.value);
}

std::string bridge_script(const std::vector<std::string>& handler_names, const BridgeTransport& transport)
{
    std::string out(BRIDGE_HEAD);
    out += names_json(handler_names);
    out += BRIDGE_STATE;
    out += bridge_send_body(transport);
    out += BRIDGE_API;
    if (std::holds_alternative<BridgeTransport::HostWebView>(transport.value)
        || std::holds_alternative<BridgeTransport::HostFunction>(transport.value))
        out += NAME_SHIMS;
    out += BRIDGE_TAIL;
    return out;
}

std::string style_script(std::string_view css)
{
    std::string out = "(()=>{const css=";
    out += js_string_literal(css);
    out += ";const add=()=>{const r=document.head||document.documentElement;if(!r)return false;const "
           "s=document.createElement('style');s.setAttribute('data-zub-user-style','');s.textContent=css;r.appendChild(s);"
           "return true;};if(!add())document.addEventListener('readystatechange',add,{once:true});})();";
    return out;
}

std::vector<UserScript> page_scripts(const PageContent& content, const BridgeTransport& transport, bool native_styles)
{
    std::vector<UserScript> scripts;
    if (!content.handler_names.empty())
        scripts.emplace_back(bridge_script(content.handler_names, transport), InjectionTime::DocumentStart,
                             Frames::Every);
    if (!native_styles)
        for (const auto& css : content.styles)
            scripts.emplace_back(style_script(css ? std::string_view(*css) : std::string_view()),
                                 InjectionTime::DocumentStart, Frames::Every);
    for (const auto& script : content.scripts)
        scripts.push_back(script);
    return scripts;
}

} // namespace zub_piece_webview::content
