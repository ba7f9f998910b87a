// Any script file: reading it never crashes or hangs, and a script that
// reads writes a text that reads back to the same script.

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
        auto again = Script::from_yaml(script.value().to_yaml());
        if (again.is_error() || !(again.value() == script.value()))
            std::abort();
    }
    return 0;
}
