// The reply line: members in declared order, no white space.

#include <zub_script_protocol/reply.hpp>

#include <nlohmann/json.hpp>

namespace zub_script_protocol {

namespace {

using nlohmann::json;

void member(std::string& out, std::string_view name, const std::string& json_text)
{
    if (out.size() > 1)
        out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += json_text;
}

std::string text(const std::string& value) { return json(value).dump(); }

} // namespace

zub_base::Result<std::string, std::string> write_reply(const Reply& reply)
{
    std::string out;
    out.reserve(128);
    out += '{';
    try {
        if (!reply.id_evidence.empty()) {
            std::string list = "[";
            for (const auto& evidence : reply.id_evidence) {
                if (list.size() > 1)
                    list += ',';
                list += ids::to_json(evidence).text;
            }
            list += ']';
            member(out, "id_evidence", list);
        }
        member(out, "ok", reply.ok ? "true" : "false");
        if (reply.error)
            member(out, "error", text(*reply.error));
        member(out, "retryable", reply.retryable ? "true" : "false");
        if (reply.png_base64)
            member(out, "png_base64", text(*reply.png_base64));
        member(out, "screenshot_unsupported", reply.screenshot_unsupported ? "true" : "false");
        if (reply.capture_revision)
            member(out, "capture_revision", std::to_string(*reply.capture_revision));
        if (reply.fast_animations)
            member(out, "fast_animations", *reply.fast_animations ? "true" : "false");
        if (reply.data)
            member(out, "data", json::parse(reply.data->text).dump());
        if (reply.memory_sample) {
            std::string sample = "{\"bytes\":";
            sample += reply.memory_sample->bytes ? std::to_string(*reply.memory_sample->bytes) : "null";
            sample += ",\"metric\":";
            sample += text(std::string(memory::METRIC));
            sample += '}';
            member(out, "memory_sample", sample);
        }
        if (reply.main_thread_stalled)
            member(out, "main_thread_stalled", "true");
    } catch (const json::exception& e) {
        return zub_base::Err { std::string(e.what()) };
    }
    out += '}';
    return out;
}

} // namespace zub_script_protocol
