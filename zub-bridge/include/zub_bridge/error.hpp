#pragma once

// The error of calls across the native bridge; each case prints one fixed sentence.
// The package holds only this type: on this platform nothing calls across a
// native bridge, so no other package links it yet, and its tests are its users.

#include <string>

namespace zub_bridge {

class Error {
public:
    enum class Kind { Unsupported, Message, InvalidUtf8, RuntimeUnavailable };

    static Error unsupported() { return Error(Kind::Unsupported, {}); }
    static Error message(std::string text) { return Error(Kind::Message, std::move(text)); }
    static Error invalid_utf8() { return Error(Kind::InvalidUtf8, {}); }
    static Error runtime_unavailable() { return Error(Kind::RuntimeUnavailable, {}); }

    Kind kind() const { return m_kind; }
    std::string to_string() const;

    bool operator==(const Error&) const = default;

private:
    Error(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    std::string m_text;
};

} // namespace zub_bridge
