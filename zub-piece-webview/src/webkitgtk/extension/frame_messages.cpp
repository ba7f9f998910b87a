// The host function of the pages' message bridge. The engine's own message
// handlers name no frame, so a frame could send in another's name; this one
// is defined in every frame before the page's scripts run, and the view
// hears each message with the sending frame's own origin and whether it is
// the main frame. The answer is handed back to the frame that asked.

#include "frame_messages.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <optional>
#include <string>

#include <zub_base/owned.hpp>

namespace zub_frame_messages {

namespace {

using OwnedValue = zub_base::Owned<JSCValue, g_object_unref>;
using OwnedContext = zub_base::Owned<JSCContext, g_object_unref>;

// The frame a function was defined in; its frame and page may go first.
struct Sender {
    GWeakRef frame;
    GWeakRef page;
};

struct Waiting {
    GWeakRef frame;
    double id = 0;
};

void drop_sender(gpointer data)
{
    auto* sender = static_cast<Sender*>(data);
    g_weak_ref_clear(&sender->frame);
    g_weak_ref_clear(&sender->page);
    delete sender;
}

// "scheme://host[:port]" of the frame's address; empty when it has none.
std::string origin_of(WebKitFrame* frame)
{
    const char* uri = webkit_frame_get_uri(frame);
    zub_base::Owned<GUri, g_uri_unref> parsed(uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr);
    if (!parsed || !g_uri_get_host(parsed.get()) || !*g_uri_get_host(parsed.get()))
        return {};
    std::string origin = g_uri_get_scheme(parsed.get());
    origin += "://";
    origin += g_uri_get_host(parsed.get());
    if (int port = g_uri_get_port(parsed.get()); port >= 1)
        origin += ":" + std::to_string(port);
    return origin;
}

std::optional<std::string> text_property(JSCValue* object, const char* name)
{
    OwnedValue value(jsc_value_object_get_property(object, name));
    if (!value || jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get()))
        return std::nullopt;
    zub_base::Owned<char, g_free> text(jsc_value_to_string(value.get()));
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

// Settles the frame's request with the view's answer, or with null.
void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* waiting = static_cast<Waiting*>(data);
    zub_base::Owned<WebKitUserMessage, g_object_unref> reply(
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
    const char* answer = nullptr;
    GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ms)")))
        g_variant_get(params, "(m&s)", &answer);
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&waiting->frame));
    if (frame) {
        OwnedContext context(webkit_frame_get_js_context(frame));
        OwnedValue settle(context ? jsc_context_get_value(context.get(), "__zubMessageReply") : nullptr);
        if (settle && jsc_value_is_function(settle.get())) {
            OwnedValue value(answer ? jsc_value_new_string(context.get(), answer) : jsc_value_new_null(context.get()));
            OwnedValue ignored(jsc_value_function_call(settle.get(), G_TYPE_DOUBLE, waiting->id, JSC_TYPE_VALUE,
                                                       value.get(), G_TYPE_NONE));
        }
        g_object_unref(frame);
    }
    g_weak_ref_clear(&waiting->frame);
    delete waiting;
}

// The bridge's envelope: {"zubMessage": name, "id": number, "payload": text}.
void send(const char* envelope, gpointer data)
{
    auto* sender = static_cast<Sender*>(data);
    JSCContext* context = jsc_context_get_current();
    if (!envelope || !context)
        return;
    OwnedValue parsed(jsc_value_new_from_json(context, envelope));
    if (!parsed || !jsc_value_is_object(parsed.get()))
        return;
    auto name = text_property(parsed.get(), "zubMessage");
    OwnedValue id(jsc_value_object_get_property(parsed.get(), "id"));
    if (!name || !id || !jsc_value_is_number(id.get()))
        return;
    std::string payload = text_property(parsed.get(), "payload").value_or("");
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&sender->frame));
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page));
    if (frame && page) {
        std::string origin = origin_of(frame);
        GVariant* params = g_variant_new("(sssb)", name->c_str(), payload.c_str(), origin.c_str(),
                                         webkit_frame_is_main_frame(frame));
        auto* waiting = new Waiting {};
        g_weak_ref_init(&waiting->frame, frame);
        waiting->id = jsc_value_to_double(id.get());
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(MESSAGE, params), nullptr, on_reply,
                                             waiting);
    }
    if (frame)
        g_object_unref(frame);
    if (page)
        g_object_unref(page);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    OwnedContext context(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context)
        return;
    auto* sender = new Sender {};
    g_weak_ref_init(&sender->frame, frame);
    g_weak_ref_init(&sender->page, page);
    OwnedValue function(jsc_value_new_function(context.get(), FUNCTION, G_CALLBACK(send), sender, drop_sender,
                                               G_TYPE_NONE, 1, G_TYPE_STRING));
    OwnedValue global(jsc_context_get_global_object(context.get()));
    // Neither writable nor configurable: the page's scripts cannot put another in its place.
    jsc_value_object_define_property_data(global.get(), FUNCTION, JSC_VALUE_PROPERTY_ENUMERABLE, function.get());
}

} // namespace

void connect()
{
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}

} // namespace zub_frame_messages
