// Any saved-session text: reading it never crashes, and a session that
// reads writes a text that reads back to the same session.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <velto_model/tabs.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velto_model::tabs::Session;
    Session session = Session::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (Session::decode(session.encode()) != session)
        std::abort();
    return 0;
}
