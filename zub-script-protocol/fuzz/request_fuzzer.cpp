// Any line a client may send: reading it never crashes, and the value form
// of a step that reads is stable.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <zub_script_protocol/request.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto request = zub_script_protocol::read_request(text);
    if (request.is_ok()) {
        auto form = zub_script_protocol::step_value(request->step);
        // A number too large for a double was read as infinity and is written
        // as null, which a required field refuses; otherwise the form reads
        // back to a step with the same form.
        auto again = zub_script_protocol::read_step(form.text);
        if (again.is_error() && form.text.find("null") == std::string_view::npos)
            std::abort();
        if (again.is_ok() && zub_script_protocol::step_value(again.value()).text != form.text)
            std::abort();
        (void)request->step.element_references();
    }
    return 0;
}
