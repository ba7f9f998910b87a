#pragma once

// The validated registry of every element-identifier name declared in the
// program, built on first use from the link-time table of declarations.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_core/element_id/element_id.hpp>

namespace zub_core::element_id {

struct RegisteredId {
    std::string name;
    std::string package;
    std::string version;
    // "file:line" texts, sorted byte-wise without duplicates; empty when no
    // declaration of the name had a location.
    std::vector<std::string> locations;
    std::uint8_t keyed = STATIC;
    friend bool operator==(const RegisteredId&, const RegisteredId&) = default;
};

// Entries in ascending byte order of name, or the text of the first conflict.
using Registry = zub_base::Result<std::vector<RegisteredId>, std::string>;

// Built by the first caller (others wait) and kept for the life of the process.
const Registry& registry();

// Merges declarations of one name that agree in kind, package and version;
// two that disagree make the whole registry fail.
Registry build_registry(std::span<const Declaration* const> declarations);

// The program's declarations, in no defined order.
std::span<const Declaration* const> declarations();

} // namespace zub_core::element_id
