#include <zub_bridge/error.hpp>

namespace zub_bridge {

std::string Error::to_string() const
{
    switch (m_kind) {
    case Kind::Unsupported: return "unsupported on this platform";
    case Kind::Message: return m_text;
    case Kind::InvalidUtf8: return "invalid UTF-8 across the bridge";
    case Kind::RuntimeUnavailable: return "platform runtime unavailable";
    }
    return {};
}

} // namespace zub_bridge
