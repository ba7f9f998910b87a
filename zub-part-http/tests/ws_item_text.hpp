#pragma once

// What a WebSocket reader was handed, as one comparable line.

#include <string>
#include <variant>

#include <zub_part_http/websocket.hpp>

namespace zub_part_http::testing {

inline std::string ws_item_text(const WsItem& item)
{
    if (const auto* m = std::get_if<Message>(&item)) {
        if (m->kind == WsMessage::Kind::Close)
            return "close " + std::to_string(m->code) + " " + m->reason;
        return std::string(m->data.begin(), m->data.end());
    }
    if (const auto* e = std::get_if<HttpError>(&item))
        return "error " + e->to_string();
    return "end";
}

} // namespace zub_part_http::testing
