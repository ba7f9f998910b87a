#include "host.hpp"

#include "ascii.hpp"
#include "idna_internal.hpp"

#include <zub_base/utf8.hpp>
#include <zub_url/percent_encoding.hpp>

namespace zub_url::detail {
namespace {

constexpr bool is_forbidden_host_code_point(unsigned char c)
{
    switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

constexpr std::array<bool, 256> FORBIDDEN_DOMAIN = [] {
    std::array<bool, 256> table {};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = is_forbidden_host_code_point(static_cast<unsigned char>(c)) || c <= 0x1F || c == '%' || c == 0x7F;
    return table;
}();

constexpr bool is_forbidden_domain_code_point(unsigned char c) { return FORBIDDEN_DOMAIN[c]; }

// What one byte of an ASCII domain says about it.
enum : unsigned char { FORBIDDEN = 1, NEEDS_DECODING = 2 };
constexpr std::array<unsigned char, 256> DOMAIN_BYTE_FLAGS = [] {
    std::array<unsigned char, 256> table {};
    for (unsigned c = 0; c < 256; ++c) {
        if (FORBIDDEN_DOMAIN[c])
            table[c] |= FORBIDDEN;
        if (c == '%' || c >= 0x80)
            table[c] |= NEEDS_DECODING;
    }
    return table;
}();

// Parses one part of an IPv4 address; values past 2^32 stop growing, as they are out of range anyway.
bool parse_ipv4_number(std::string_view input, std::uint64_t& value)
{
    if (input.empty())
        return false;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    value = 0;
    for (char c : input) {
        int digit;
        if (radix == 16 && is_hex_digit(c))
            digit = hex_value(c);
        else if (radix == 10 && is_ascii_digit(c))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return false;
        // Anything past 2^32 is out of range either way; stop growing there.
        if (value <= 0xFFFFFFFFull)
            value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    }
    return true;
}

void parse_opaque_host(std::string_view input, std::string& out)
{
    out.clear();
    append_percent_encoded(out, input, EncodeSet::C0Control);
}

bool needs_percent_decode(std::string_view input)
{
    return input.find('%') != std::string_view::npos;
}

std::optional<ParseError> finish_domain(std::string& out, HostType& type);

} // namespace

bool ends_in_a_number(std::string_view domain)
{
    if (domain.empty())
        return false;
    std::string_view rest = domain;
    if (rest.back() == '.')
        rest.remove_suffix(1);
    // Most names end in a letter that no number form can end in.
    if (rest.empty() || !(is_hex_digit(rest.back()) || rest.back() == 'x' || rest.back() == 'X'))
        return false;
    auto dot = rest.rfind('.');
    std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    if (last.empty())
        return false;
    bool all_digits = true;
    for (char c : last)
        all_digits = all_digits && is_ascii_digit(c);
    if (all_digits)
        return true;
    std::uint64_t ignored = 0;
    return parse_ipv4_number(last, ignored);
}

std::optional<ParseError> parse_ipv4(std::string_view input, std::uint32_t& address)
{
    if (!input.empty() && input.back() == '.' && input.size() > 1)
        input.remove_suffix(1);
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        auto dot = input.find('.', start);
        if (count == 4)
            return ParseError::Ipv4TooManyParts;
        parts[count++] = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    std::array<std::uint64_t, 4> numbers {};
    for (std::size_t i = 0; i < count; ++i)
        if (!parse_ipv4_number(parts[i], numbers[i]))
            return ParseError::Ipv4NonNumericPart;
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255)
            return ParseError::Ipv4OutOfRangePart;
    std::uint64_t last = numbers[count - 1];
    if (last >= (1ull << (8 * (5 - count))))
        return ParseError::Ipv4OutOfRangePart;
    std::uint64_t value = last;
    for (std::size_t i = 0; i + 1 < count; ++i)
        value += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(value);
    return std::nullopt;
}

std::optional<ParseError> parse_ipv6(std::string_view input, std::array<std::uint16_t, 8>& address)
{
    address.fill(0);
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return ParseError::Ipv6InvalidCompression;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8)
            return ParseError::Ipv6TooManyPieces;
        if (at(pointer) == ':') {
            if (compress)
                return ParseError::Ipv6MultipleCompression;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex_digit(at(pointer))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0)
                return ParseError::Ipv4InIpv6InvalidCodePoint;
            pointer -= length;
            if (piece_index > 6)
                return ParseError::Ipv4InIpv6TooManyPieces;
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return ParseError::Ipv4InIpv6InvalidCodePoint;
                }
                if (!is_ascii_digit(at(pointer)))
                    return ParseError::Ipv4InIpv6InvalidCodePoint;
                while (is_ascii_digit(at(pointer))) {
                    auto number = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return ParseError::Ipv4InIpv6InvalidCodePoint;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return ParseError::Ipv4InIpv6OutOfRangePart;
                    ++pointer;
                }
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return ParseError::Ipv4InIpv6TooFewParts;
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1)
                return ParseError::Ipv6InvalidCodePoint;
        } else if (at(pointer) != -1) {
            return ParseError::Ipv6InvalidCodePoint;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return ParseError::Ipv6TooFewPieces;
    }
    return std::nullopt;
}

void serialize_ipv4(std::uint32_t address, std::string& out)
{
    for (int i = 3; i >= 0; --i) {
        unsigned part = (address >> (8 * i)) & 0xFF;
        if (part >= 100)
            out.push_back(static_cast<char>('0' + part / 100));
        if (part >= 10)
            out.push_back(static_cast<char>('0' + part / 10 % 10));
        out.push_back(static_cast<char>('0' + part % 10));
        if (i != 0)
            out.push_back('.');
    }
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out)
{
    // The first longest run of at least two zero pieces is compressed.
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    constexpr char HEX[] = "0123456789abcdef";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (compress == i) {
            out.append(i == 0 ? "::" : ":");
            ignore0 = true;
            continue;
        }
        unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (piece >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out.push_back(HEX[digit]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
}

namespace {

// An ASCII domain that ends in a number is an IPv4 address.
std::optional<ParseError> finish_domain(std::string& out, HostType& type)
{
    if (ends_in_a_number(out)) {
        std::uint32_t address = 0;
        if (auto error = parse_ipv4(out, address))
            return error;
        out.clear();
        serialize_ipv4(address, out);
        type = HostType::Ipv4;
        return std::nullopt;
    }
    type = HostType::Domain;
    return std::nullopt;
}

} // namespace

std::optional<ParseError> parse_host(std::string_view input, bool is_opaque, std::string& out, HostType& type)
{
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return ParseError::Ipv6Unclosed;
        std::array<std::uint16_t, 8> address {};
        if (auto error = parse_ipv6(input.substr(1, input.size() - 2), address))
            return error;
        out.clear();
        out.push_back('[');
        serialize_ipv6(address, out);
        out.push_back(']');
        type = HostType::Ipv6;
        return std::nullopt;
    }
    if (is_opaque) {
        for (char c : input)
            if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
                return ParseError::HostInvalidCodePoint;
        parse_opaque_host(input, out);
        type = out.empty() ? HostType::Empty : HostType::Opaque;
        return std::nullopt;
    }
    // The common case, plain ASCII: lower-cased and checked in one pass.
    if (!input.empty()) {
        out.resize(input.size());
        char* lowered = out.data();
        unsigned char flags = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            auto byte = static_cast<unsigned char>(input[i]);
            flags |= DOMAIN_BYTE_FLAGS[byte];
            lowered[i] = to_ascii_lower(static_cast<char>(byte));
        }
        if (!(flags & NEEDS_DECODING))
            return (flags & FORBIDDEN) ? std::optional(ParseError::DomainInvalidCodePoint) : finish_domain(out, type);
    }
    // Percent-decoded bytes that are not UTF-8 decode to U+FFFD, which IDNA refuses.
    std::string decoded;
    std::string_view domain = input;
    if (needs_percent_decode(input)) {
        decoded = percent_decode(input);
        if (!zub_base::utf8::is_valid(decoded))
            decoded = zub_base::utf8::make_valid(decoded);
        domain = decoded;
    }
    if (!domain_to_ascii_into(domain, DomainRules::Url, out))
        return ParseError::DomainToAscii;
    for (char c : out)
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return ParseError::DomainInvalidCodePoint;
    return finish_domain(out, type);
}

} // namespace zub_url::detail
