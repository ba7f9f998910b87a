// The resource scheme's C interface, for hosts other than the built-in renderer.

#include <zub_piece_webview/resources.hpp>
#include <zub_piece_webview/resources_c.h>

#include <zub_base/utf8.hpp>

namespace resources = zub_piece_webview::resources;

struct zub_web_resource {
    std::unique_ptr<resources::WireResponse> wire;
};

namespace {

std::string text_of(const char* text)
{
    if (!text)
        return {};
    std::string copy(text);
    return zub_base::utf8::is_valid(copy) ? copy : std::string();
}

zub_web_resource* answer(std::uint64_t provider, const std::string& url, const std::string& method, const std::string& range)
{
    return new zub_web_resource { resources::wire(resources::respond(provider, url, method, range)) };
}

} // namespace

extern "C" {

void zub_web_resource_start(uint64_t provider, const char* url, const char* method, const char* range, void* user_data,
                            zub_web_resource_callback callback)
{
    resources::background([provider, url = text_of(url), method = text_of(method), range = text_of(range), user_data,
                           callback] {
        zub_web_resource* response = answer(provider, url, method, range);
        if (callback)
            callback(user_data, response);
        else
            delete response;
    });
}

zub_web_resource* zub_web_resource_read(uint64_t provider, const char* url, const char* method, const char* range)
{
    return answer(provider, text_of(url), text_of(method), text_of(range));
}

uint16_t zub_web_resource_status(const zub_web_resource* response) { return response ? response->wire->status : 0; }

const char* zub_web_resource_mime(const zub_web_resource* response)
{
    return response ? response->wire->mime.c_str() : "";
}

const char* zub_web_resource_headers(const zub_web_resource* response)
{
    return response ? response->wire->headers.c_str() : "";
}

size_t zub_web_resource_len(const zub_web_resource* response)
{
    return response ? response->wire->response.body_size() : 0;
}

const uint8_t* zub_web_resource_data(const zub_web_resource* response)
{
    if (!response || !response->wire->response.body)
        return nullptr;
    return response->wire->response.body->data();
}

void zub_web_resource_free(zub_web_resource* response) { delete response; }

} // extern "C"
