#include <zub_url/idna.hpp>

#include "ascii.hpp"
#include "idna_internal.hpp"
#include "punycode.hpp"

#include <zub_base/utf8.hpp>

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <vector>

namespace zub_url {
namespace {

constexpr std::uint32_t URL_IGNORED_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
    | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;
// Hyphen positions are never checked; DNS lengths are, in strict mode.
constexpr std::uint32_t STRICT_IGNORED_ERRORS = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN
    | UIDNA_ERROR_HYPHEN_3_4;

const UIDNA* processor(DomainRules rules)
{
    // Built once and left to leak: lookups may run on any thread until exit.
    static const UIDNA* url_rules = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                                   | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                               &status);
    }();
    static const UIDNA* strict_rules = [] {
        UErrorCode status = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                                   | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_USE_STD3_RULES,
                               &status);
    }();
    return rules == DomainRules::Strict ? strict_rules : url_rules;
}

// Whether ICU must see the domain: for non-ASCII text, and for ASCII
// labels that start "xn--" when those are to be decoded or checked. To
// ASCII under the URL rules, an ASCII domain is only lower-cased: IDNA would
// map nothing else, and labels that merely look like punycode stay as they are.
enum class PunycodeLabels : unsigned char { PassThrough, Process };

bool needs_processing(std::string_view domain, PunycodeLabels punycode)
{
    for (std::size_t i = 0; i < domain.size(); ++i) {
        auto byte = static_cast<unsigned char>(domain[i]);
        if (byte >= 0x80)
            return true;
        if (punycode == PunycodeLabels::Process && (i == 0 || domain[i - 1] == '.') && domain.size() - i >= 4
            && (domain[i] | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' && domain[i + 2] == '-'
            && domain[i + 3] == '-')
            return true;
    }
    return false;
}

// ICU's IDNA data predates Unicode 15.1, which began mapping or ignoring
// a few characters that it still refuses; they are handled here first so
// that names read the same whatever ICU the system has.
constexpr char32_t IGNORED = 0xFFFFFFFF;

char32_t newer_mapping(char32_t cp)
{
    if (cp >= 0x10A0 && cp <= 0x10C5)
        return cp - 0x10A0 + 0x2D00; // Georgian Asomtavruli to Nuskhuri
    if ((cp >= 0x206A && cp <= 0x206F) || (cp >= 0x1D173 && cp <= 0x1D17A))
        return IGNORED; // deprecated format characters, musical format controls
    switch (cp) {
    case 0x10C7: return 0x2D27;
    case 0x10CD: return 0x2D2D;
    case 0x1E9E: return 0x00DF;  // capital sharp s
    case 0x2132: return 0x214E;  // turned capital F
    case 0x2183: return 0x2184;  // reversed one hundred
    case 0x04C0: return 0x04CF;  // palochka
    // Compatibility ideographs, to their canonical equivalents.
    case 0x2F868: return 0x36FC;
    case 0x2F874: return 0x5F53;
    case 0x2F91F: return 0x243AB;
    case 0x2F95F: return 0x7AEE;
    case 0x2F9BF: return 0x45D7;
    // Fillers and invisible vowels.
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0:
    case 0x17B4: case 0x17B5: case 0x180E:
        return IGNORED;
    default: return cp;
    }
}

// The domain with the newer mappings applied; false when nothing changed.
bool apply_newer_mappings(std::string_view domain, std::string& out)
{
    bool changed = false;
    out.clear();
    std::size_t pos = 0;
    while (pos < domain.size()) {
        char32_t cp = zub_base::utf8::decode(domain, pos).value_or(zub_base::utf8::REPLACEMENT);
        char32_t mapped = newer_mapping(cp);
        if (mapped == cp) {
            zub_base::utf8::append(out, cp);
            continue;
        }
        changed = true;
        if (mapped != IGNORED)
            zub_base::utf8::append(out, mapped);
    }
    return changed;
}

// Ideographs of CJK extensions newer than ICU's data (Unicode 15.1 and 17).
// ICU refuses code points it does not know, so each goes through ICU as a
// stand-in ideograph of the same kind (letter, left-to-right, no mapping)
// and is put back into the punycode afterwards.
bool is_newer_ideograph(char32_t cp)
{
    bool in_range = (cp >= 0x2EBF0 && cp <= 0x2EE5D) || (cp >= 0x323B0 && cp <= 0x3347F);
    return in_range && u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED;
}

using StandIns = std::vector<std::pair<char32_t, char32_t>>; // stand-in, original

bool substitute_newer_ideographs(std::string_view domain, std::string& out, StandIns& stand_ins)
{
    std::u32string points;
    std::size_t pos = 0;
    bool any = false;
    while (pos < domain.size()) {
        char32_t cp = zub_base::utf8::decode(domain, pos).value_or(zub_base::utf8::REPLACEMENT);
        any = any || is_newer_ideograph(cp);
        points.push_back(cp);
    }
    if (!any)
        return false;
    // Stand-ins come from CJK Extension C, skipping any the name itself uses.
    char32_t next = 0x2A700;
    out.clear();
    for (char32_t cp : points) {
        if (!is_newer_ideograph(cp)) {
            zub_base::utf8::append(out, cp);
            continue;
        }
        auto known = std::find_if(stand_ins.begin(), stand_ins.end(), [cp](auto& p) { return p.second == cp; });
        if (known == stand_ins.end()) {
            while (points.find(next) != std::u32string::npos)
                ++next;
            stand_ins.emplace_back(next++, cp);
            known = stand_ins.end() - 1;
        }
        zub_base::utf8::append(out, known->first);
    }
    return true;
}

bool restore_newer_ideographs(std::string& ascii, const StandIns& stand_ins)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        auto dot = ascii.find('.', start);
        std::string_view label = std::string_view(ascii).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.size() > 4 && label.substr(0, 4) == "xn--") {
            auto decoded = detail::punycode_decode(label.substr(4));
            if (!decoded)
                return false;
            for (char32_t& cp : *decoded)
                for (const auto& [stand_in, original] : stand_ins)
                    if (cp == stand_in)
                        cp = original;
            auto encoded = detail::punycode_encode(*decoded);
            if (!encoded)
                return false;
            out.append("xn--");
            out.append(*encoded);
        } else {
            out.append(label);
        }
        if (dot == std::string::npos)
            break;
        out.push_back('.');
        start = dot + 1;
    }
    ascii = std::move(out);
    return true;
}

template <class Call>
bool run_icu(Call call, std::string_view input, std::string& out, std::uint32_t& errors)
{
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    out.resize(input.size() * 4 + 16);
    int32_t length = call(input, out, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        length = call(input, out, &info, &status);
    }
    if (U_FAILURE(status))
        return false;
    out.resize(static_cast<std::size_t>(length));
    errors = info.errors;
    return true;
}

bool dns_lengths_fit(std::string_view ascii)
{
    std::string_view name = ascii;
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    if (name.empty() || name.size() > 253)
        return false;
    std::size_t start = 0;
    while (true) {
        auto dot = name.find('.', start);
        auto label = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63)
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

namespace detail {

bool domain_to_ascii_into(std::string_view domain, DomainRules rules, std::string& out)
{
    auto punycode = rules == DomainRules::Strict ? PunycodeLabels::Process : PunycodeLabels::PassThrough;
    if (!needs_processing(domain, punycode)) {
        out.assign(domain);
        for (char& c : out)
            c = to_ascii_lower(c);
        if (rules == DomainRules::Strict) {
            for (char c : out)
                if (!is_ascii_alphanumeric(c) && c != '-' && c != '.')
                    return false;
            if (!dns_lengths_fit(out))
                return false;
        }
        return !out.empty();
    }
    const UIDNA* idna = processor(rules);
    if (!idna)
        return false;
    std::string remapped;
    if (apply_newer_mappings(domain, remapped))
        domain = remapped;
    std::string substituted;
    StandIns stand_ins;
    if (substitute_newer_ideographs(domain, substituted, stand_ins))
        domain = substituted;
    std::uint32_t errors = 0;
    auto call = [idna](std::string_view in, std::string& buffer, UIDNAInfo* info, UErrorCode* status) {
        return uidna_nameToASCII_UTF8(idna, in.data(), static_cast<int32_t>(in.size()), buffer.data(),
                                      static_cast<int32_t>(buffer.size()), info, status);
    };
    if (!run_icu(call, domain, out, errors))
        return false;
    auto ignored = rules == DomainRules::Strict ? STRICT_IGNORED_ERRORS : URL_IGNORED_ERRORS;
    if ((errors & ~ignored) != 0)
        return false;
    if (!stand_ins.empty() && !restore_newer_ideographs(out, stand_ins))
        return false;
    if (rules == DomainRules::Strict && !dns_lengths_fit(out))
        return false;
    return !out.empty();
}

} // namespace detail

zub_base::Result<std::string, ParseError> domain_to_ascii(std::string_view domain, DomainRules rules)
{
    std::string out;
    if (!detail::domain_to_ascii_into(domain, rules, out))
        return zub_base::Err {ParseError::DomainToAscii};
    return out;
}

std::string domain_to_unicode(std::string_view domain)
{
    const UIDNA* idna = processor(DomainRules::Url);
    std::string out;
    out.reserve(domain.size());
    // Label by label, so that a label that does not decode to a valid name
    // stays as it was instead of showing U+FFFD.
    std::size_t start = 0;
    while (true) {
        auto dot = domain.find('.', start);
        auto label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::string decoded;
        std::uint32_t errors = 0;
        auto call = [idna](std::string_view in, std::string& buffer, UIDNAInfo* info, UErrorCode* status) {
            return uidna_labelToUnicodeUTF8(idna, in.data(), static_cast<int32_t>(in.size()), buffer.data(),
                                            static_cast<int32_t>(buffer.size()), info, status);
        };
        if (idna && needs_processing(label, PunycodeLabels::Process) && run_icu(call, label, decoded, errors)
            && (errors & ~URL_IGNORED_ERRORS) == 0) {
            out.append(decoded);
        } else {
            for (char c : label)
                out.push_back(detail::to_ascii_lower(c));
        }
        if (dot == std::string_view::npos)
            break;
        out.push_back('.');
        start = dot + 1;
    }
    return out;
}

} // namespace zub_url
