#include <zub_script_protocol/ids.hpp>

#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/utf8.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_script_protocol/format.hpp>

#include "json_reader.hpp"

namespace zub_script_protocol::ids {

namespace {

using nlohmann::json;

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int upper_hex(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts exactly the keys canonical percent-encoding produces.
zub_base::Result<void, std::string> check_key(std::string_view key)
{
    std::string decoded;
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (unreserved(c)) {
            decoded += static_cast<char>(c);
            continue;
        }
        if (c != '%' || i + 2 >= key.size())
            return zub_base::Err { std::string("noncanonical element key; use percent-encoded UTF-8") };
        int hi = upper_hex(static_cast<unsigned char>(key[i + 1]));
        int lo = upper_hex(static_cast<unsigned char>(key[i + 2]));
        if (hi < 0 || lo < 0)
            return zub_base::Err { std::string("element key escapes require uppercase hexadecimal") };
        auto byte = static_cast<unsigned char>(hi * 16 + lo);
        if (unreserved(byte))
            return zub_base::Err { std::string("unnecessary element key escape") };
        decoded += static_cast<char>(byte);
        i += 2;
    }
    if (!zub_base::utf8::is_valid(decoded))
        return zub_base::Err { std::string("element key is not UTF-8") };
    return {};
}

std::string describe(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    default: return "a map";
    }
}

struct ReadError {
    std::string message;
};

const json& member(const json& object, const char* name)
{
    auto it = object.find(name);
    if (it == object.end())
        throw ReadError { fmt::format("missing field `{}`", name) };
    return *it;
}

std::string text_member(const json& object, const char* name)
{
    const json& v = member(object, name);
    if (!v.is_string())
        throw ReadError { fmt::format("invalid type: {}, expected a string", describe(v)) };
    return v.get<std::string>();
}

void expect_object(const json& value, std::string_view expectation)
{
    if (!value.is_object())
        throw ReadError { fmt::format("invalid type: {}, expected {}", describe(value), expectation) };
}

EvidenceClass read_class(const json& value)
{
    if (!value.is_string())
        throw ReadError { fmt::format("invalid type: {}, expected enum EvidenceClass", describe(value)) };
    auto name = value.get<std::string>();
    for (auto c : { EvidenceClass::Interaction, EvidenceClass::Assertion, EvidenceClass::Observed,
                    EvidenceClass::Negative })
        if (name_of(c) == name)
            return c;
    throw ReadError { fmt::format(
        "unknown variant `{}`, expected one of `interaction`, `assertion`, `observed`, `negative`", name) };
}

IdDeclaration read_declaration(const json& value)
{
    expect_object(value, "struct IdDeclaration");
    IdDeclaration d;
    d.family = text_member(value, "family");
    const json& keyed = member(value, "keyed");
    if (!keyed.is_boolean())
        throw ReadError { fmt::format("invalid type: {}, expected a boolean", describe(keyed)) };
    d.keyed = keyed.get<bool>();
    d.package = text_member(value, "package");
    d.version = text_member(value, "version");
    const json& locations = member(value, "locations");
    if (!locations.is_array())
        throw ReadError { fmt::format("invalid type: {}, expected a sequence", describe(locations)) };
    for (const json& l : locations) {
        if (!l.is_string())
            throw ReadError { fmt::format("invalid type: {}, expected a string", describe(l)) };
        d.locations.push_back(l.get<std::string>());
    }
    return d;
}

} // namespace

std::string_view name_of(EvidenceClass evidence_class)
{
    switch (evidence_class) {
    case EvidenceClass::Interaction: return "interaction";
    case EvidenceClass::Assertion: return "assertion";
    case EvidenceClass::Observed: return "observed";
    case EvidenceClass::Negative: return "negative";
    }
    return "interaction";
}

zub_base::Result<const IdDeclaration*, std::string> IdCatalog::resolve(std::string_view id) const
{
    std::string_view family = zub_core::element_id::family_of(id);
    const bool keyed = family.size() != id.size();
    const IdDeclaration* found = nullptr;
    for (const auto& d : declarations) {
        if (d.family == family) {
            found = &d;
            break;
        }
    }
    if (!found)
        return zub_base::Err { fmt::format("undeclared element ID {}", format::quoted(family)) };
    if (found->keyed != keyed)
        return zub_base::Err { fmt::format("element ID {} has wrong static/keyed shape", format::quoted(id)) };
    if (keyed) {
        if (auto checked = check_key(id.substr(family.size() + 1)); checked.is_error())
            return zub_base::Err { checked.release_error() };
    }
    return found;
}

zub_base::Result<void, std::string> IdCatalog::validate() const
{
    if (schema_version != SCHEMA_VERSION)
        return zub_base::Err { std::string("unsupported element registry version") };
    std::set<std::string_view> seen;
    for (const auto& d : declarations)
        if (!seen.insert(d.family).second)
            return zub_base::Err { fmt::format("duplicate registry family {}", d.family) };
    return {};
}

JsonValue IdCatalog::to_json() const
{
    json list = json::array();
    for (const auto& d : declarations)
        list.push_back({ { "family", d.family },
                         { "keyed", d.keyed },
                         { "locations", d.locations },
                         { "package", d.package },
                         { "version", d.version } });
    json out = { { "declarations", std::move(list) }, { "schema_version", schema_version } };
    return JsonValue { out.dump() };
}

zub_base::Result<IdCatalog, std::string> IdCatalog::from_json(std::string_view text)
{
    auto parsed = detail::parse_strict(text);
    if (parsed.is_error())
        return zub_base::Err { parsed.release_error() };
    const json& value = parsed.value();
    try {
        expect_object(value, "struct IdCatalog");
        IdCatalog catalog;
        const json& version = member(value, "schema_version");
        if (!version.is_number_unsigned() || version.get<std::uint64_t>() > UINT32_MAX)
            throw ReadError { fmt::format("invalid type: {}, expected u32", describe(version)) };
        catalog.schema_version = version.get<std::uint32_t>();
        const json& list = member(value, "declarations");
        if (!list.is_array())
            throw ReadError { fmt::format("invalid type: {}, expected a sequence", describe(list)) };
        for (const json& d : list)
            catalog.declarations.push_back(read_declaration(d));
        return catalog;
    } catch (const ReadError& e) {
        return zub_base::Err { e.message };
    }
}

JsonValue to_json(const IdEvidence& evidence)
{
    return JsonValue { "{\"family\":" + json(evidence.family).dump() + ",\"class\":\""
                       + std::string(name_of(evidence.evidence_class)) + "\"}" };
}

zub_base::Result<IdEvidence, std::string> evidence_from_json(std::string_view text)
{
    auto parsed = detail::parse_strict(text);
    if (parsed.is_error())
        return zub_base::Err { parsed.release_error() };
    try {
        expect_object(parsed.value(), "struct IdEvidence");
        return IdEvidence { text_member(parsed.value(), "family"), read_class(member(parsed.value(), "class")) };
    } catch (const ReadError& e) {
        return zub_base::Err { e.message };
    }
}

} // namespace zub_script_protocol::ids
