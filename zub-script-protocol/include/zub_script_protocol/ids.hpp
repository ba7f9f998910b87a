#pragma once

// The identifier catalog as clients see it: the declared element-identifier
// families, and the evidence a reply carries about which family a step used.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_script_protocol/json_value.hpp>

namespace zub_script_protocol::ids {

struct IdDeclaration {
    std::string family;
    bool keyed = false;
    std::string package;
    std::string version;
    std::vector<std::string> locations; // "file:line"
    friend bool operator==(const IdDeclaration&, const IdDeclaration&) = default;
};

enum class EvidenceClass : std::uint8_t { Interaction, Assertion, Observed, Negative };
std::string_view name_of(EvidenceClass evidence_class);

struct IdEvidence {
    std::string family;
    EvidenceClass evidence_class = EvidenceClass::Interaction;
    friend bool operator==(const IdEvidence&, const IdEvidence&) = default;
};

inline constexpr std::uint32_t SCHEMA_VERSION = 1;

struct IdCatalog {
    std::uint32_t schema_version = SCHEMA_VERSION;
    std::vector<IdDeclaration> declarations; // ascending byte order of family

    // The declaration the identifier belongs to; only the texts that
    // canonical key encoding produces resolve.
    zub_base::Result<const IdDeclaration*, std::string> resolve(std::string_view id) const;
    // For a catalog read from elsewhere.
    zub_base::Result<void, std::string> validate() const;

    // The value form with keys in ascending byte order.
    JsonValue to_json() const;
    static zub_base::Result<IdCatalog, std::string> from_json(std::string_view text);

    friend bool operator==(const IdCatalog&, const IdCatalog&) = default;
};

JsonValue to_json(const IdEvidence& evidence);
zub_base::Result<IdEvidence, std::string> evidence_from_json(std::string_view text);

} // namespace zub_script_protocol::ids
