// Any script file: reading it never crashes or hangs, and a script that
// reads writes a text that reads back and writes the same text again (the
// same numbers may change form: 0.0 is written as 0).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <zub_script_protocol/script.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using zub_script_protocol::format::Script;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto script = Script::from_yaml(text);
    if (script.is_ok()) {
        std::string written = script.value().to_yaml();
        auto again = Script::from_yaml(written);
        if (again.is_error() || again.value().to_yaml() != written)
            std::abort();
    }
    return 0;
}
