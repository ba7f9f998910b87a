#include <zub_fonts/fonts.hpp>

#include <array>

#include <zub_base/files.hpp>
#include <zub_base/utf8.hpp>

namespace zub_fonts {

namespace {

// Big-endian reads that refuse to run past the data.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t size() const { return m_data.size(); }

    bool has(std::size_t offset, std::size_t length) const
    {
        return offset <= m_data.size() && length <= m_data.size() - offset;
    }

    std::optional<std::uint16_t> u16(std::size_t offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(m_data[offset] << 8 | m_data[offset + 1]);
    }

    std::optional<std::uint32_t> u32(std::size_t offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return static_cast<std::uint32_t>(m_data[offset]) << 24 | static_cast<std::uint32_t>(m_data[offset + 1]) << 16
            | static_cast<std::uint32_t>(m_data[offset + 2]) << 8 | static_cast<std::uint32_t>(m_data[offset + 3]);
    }

    bool tag_is(std::size_t offset, const char (&tag)[5]) const
    {
        if (!has(offset, 4))
            return false;
        for (std::size_t i = 0; i < 4; ++i)
            if (m_data[offset + i] != static_cast<std::uint8_t>(tag[i]))
                return false;
        return true;
    }

    std::span<const std::uint8_t> slice(std::size_t offset, std::size_t length) const
    {
        return m_data.subspan(offset, length);
    }

private:
    std::span<const std::uint8_t> m_data;
};

std::string decode_utf16be(std::span<const std::uint8_t> bytes)
{
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) // a final odd byte is dropped
        units.push_back(static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
    return zub_base::utf8::from_utf16(units);
}

std::string decode_mac_roman_as_latin(std::span<const std::uint8_t> bytes)
{
    // Each byte's value is taken as the code point.
    std::string out;
    for (std::uint8_t b : bytes)
        zub_base::utf8::append(out, static_cast<char32_t>(b));
    return out;
}

bool is_blank(char32_t c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(const std::string& text)
{
    std::u32string cps;
    std::size_t pos = 0;
    while (pos < text.size())
        cps.push_back(zub_base::utf8::decode(text, pos).value_or(zub_base::utf8::REPLACEMENT));
    std::size_t begin = 0, end = cps.size();
    while (begin < end && is_blank(cps[begin]))
        ++begin;
    while (end > begin && is_blank(cps[end - 1]))
        --end;
    std::string out;
    for (std::size_t i = begin; i < end; ++i)
        zub_base::utf8::append(out, cps[i]);
    return out;
}

struct Slot {
    std::optional<std::string> text;
    int priority = -1;
};

} // namespace

std::optional<FontNames> parse_font_names(std::span<const std::uint8_t> data)
{
    Reader r(data);
    if (r.size() < 4)
        return std::nullopt;

    // A collection is read through its first font.
    std::size_t font = 0;
    if (r.tag_is(0, "ttcf")) {
        if (r.size() < 16)
            return std::nullopt;
        font = *r.u32(12);
    }

    // A TrueType or OpenType font, by its version tag.
    auto version = r.u32(font);
    if (!version || !(*version == 0x00010000 || r.tag_is(font, "OTTO") || r.tag_is(font, "true")))
        return std::nullopt;

    // Find the name table.
    auto table_count = r.u16(font + 4);
    if (!table_count)
        return std::nullopt;
    std::optional<std::size_t> name_offset, name_length;
    for (std::size_t i = 0; i < *table_count; ++i) {
        std::size_t record = font + 12 + 16 * i;
        if (!r.has(record, 16))
            break;
        if (r.tag_is(record, "name")) {
            name_offset = *r.u32(record + 8);
            name_length = *r.u32(record + 12);
            break;
        }
    }
    if (!name_offset || !r.has(*name_offset, *name_length) || *name_length < 6)
        return std::nullopt;
    Reader table(r.slice(*name_offset, *name_length));

    // The name records and where their strings are stored.
    std::uint16_t count = *table.u16(2);
    std::uint16_t storage = *table.u16(4);
    if (count == 0)
        return std::nullopt;

    // Slots for name ids 1, 6 and 16.
    std::array<Slot, 3> slots;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t record = 6 + 12 * i;
        if (!table.has(record, 12))
            return std::nullopt;
        std::uint16_t platform = *table.u16(record);
        std::uint16_t encoding = *table.u16(record + 2);
        std::uint16_t language = *table.u16(record + 4);
        std::uint16_t name_id = *table.u16(record + 6);
        std::uint16_t length = *table.u16(record + 8);
        std::uint16_t offset = *table.u16(record + 10);

        std::size_t slot_index;
        switch (name_id) {
        case 1: slot_index = 0; break;
        case 6: slot_index = 1; break;
        case 16: slot_index = 2; break;
        default: continue;
        }
        std::size_t start = std::size_t { storage } + offset;
        if (!table.has(start, length))
            continue;
        auto bytes = table.slice(start, length);

        std::string text;
        int priority;
        if (platform == 0 || platform == 3) {
            text = decode_utf16be(bytes);
            priority = platform == 3 ? (language == 0x0409 ? 3 : 2) : 1;
        } else if (platform == 1 && encoding == 0) {
            text = decode_mac_roman_as_latin(bytes);
            priority = 0;
        } else {
            continue;
        }
        text = trim(text);
        if (text.empty())
            continue;
        Slot& slot = slots[slot_index];
        if (!slot.text || slot.priority < priority) {
            slot.text = std::move(text);
            slot.priority = priority;
        }
    }

    // The family: the typographic family when the font has one, else the family.
    auto& family = slots[2].text ? slots[2].text : slots[0].text;
    if (!family)
        return std::nullopt;
    return FontNames { *family, slots[1].text };
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<std::filesystem::path> resolve_font_file(std::string_view name)
{
    for (const auto& file : bundled_fonts()) {
        auto bytes = zub_base::read_file(file);
        if (!bytes || !bytes.value())
            continue;
        const std::string& data = *bytes.value();
        auto names = parse_font_names(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        if (!names)
            continue;
        if (equals_ignoring_ascii_case(names->family, name)
            || (names->postscript_name && equals_ignoring_ascii_case(*names->postscript_name, name)))
            return file;
    }
    return std::nullopt;
}

std::string font_ident(std::string_view name)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        char32_t c = zub_base::utf8::decode(name, pos).value_or(zub_base::utf8::REPLACEMENT);
        if (c >= 'A' && c <= 'Z')
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out.push_back(static_cast<char>(c));
        else
            out.push_back('_');
    }
    if (out.empty() || !(out[0] >= 'a' && out[0] <= 'z'))
        out.insert(out.begin(), 'r');
    return out;
}

} // namespace zub_fonts
