#pragma once

// A panic is a programming error or broken invariant that unwinds to the
// nearest boundary guard, which logs it and lets the process go on.

#include <exception>
#include <string>
#include <string_view>

namespace zub_base {

class Panic final : public std::exception {
public:
    explicit Panic(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }
    const std::string& text() const noexcept { return m_text; }

private:
    std::string m_text;
};

[[noreturn]] void panic(std::string text);

// The text carried by a caught exception: a Panic's text, a standard
// exception's what(), a thrown string; otherwise `fallback`.
std::string panic_text(const std::exception_ptr& payload, std::string_view fallback);

// For errors the system treats as fatal: logs the message at error level
// under `target`, writes it to standard error as well, and aborts.
[[noreturn]] void fatal(std::string_view target, std::string_view message);

} // namespace zub_base
