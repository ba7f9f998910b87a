#include <zub_url/text_encoding.hpp>

#include "ascii.hpp"

#include <zub_base/utf8.hpp>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>

namespace zub_url {
namespace {

struct EncodingEntry {
    std::string_view name;
    const char* icu_name; // null for UTF-8
};

// The encodings pages can write URLs in, by canonical name. UTF-16 and the
// replacement encoding write URLs as UTF-8, so their labels map to UTF-8.
constexpr std::array<EncodingEntry, 34> ENCODINGS = {{
    {"utf-8", nullptr},
    {"ibm866", "ibm-866"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"macintosh", "macintosh"},
    {"windows-874", "windows-874"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5-HKSCS"},
    {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO_2022,locale=ja,version=0"},
}};
constexpr unsigned char SHIFT_JIS = ENCODINGS.size();
constexpr unsigned char EUC_KR = ENCODINGS.size() + 1;

struct Label {
    std::string_view label;
    std::string_view name;
};

constexpr Label LABELS[] = {
    {"unicode-1-1-utf-8", "utf-8"}, {"unicode11utf8", "utf-8"}, {"unicode20utf8", "utf-8"},
    {"utf-8", "utf-8"}, {"utf8", "utf-8"}, {"x-unicode20utf8", "utf-8"},
    {"csunicode", "utf-8"}, {"iso-10646-ucs-2", "utf-8"}, {"ucs-2", "utf-8"}, {"unicode", "utf-8"},
    {"unicodefeff", "utf-8"}, {"utf-16", "utf-8"}, {"utf-16le", "utf-8"}, {"unicodefffe", "utf-8"},
    {"utf-16be", "utf-8"},
    {"866", "ibm866"}, {"cp866", "ibm866"}, {"csibm866", "ibm866"}, {"ibm866", "ibm866"},
    {"csisolatin2", "iso-8859-2"}, {"iso-8859-2", "iso-8859-2"}, {"iso-ir-101", "iso-8859-2"},
    {"iso8859-2", "iso-8859-2"}, {"iso88592", "iso-8859-2"}, {"iso_8859-2", "iso-8859-2"},
    {"iso_8859-2:1987", "iso-8859-2"}, {"l2", "iso-8859-2"}, {"latin2", "iso-8859-2"},
    {"iso-8859-3", "iso-8859-3"}, {"iso8859-3", "iso-8859-3"}, {"latin3", "iso-8859-3"},
    {"iso-8859-4", "iso-8859-4"}, {"iso8859-4", "iso-8859-4"}, {"latin4", "iso-8859-4"},
    {"cyrillic", "iso-8859-5"}, {"iso-8859-5", "iso-8859-5"}, {"iso8859-5", "iso-8859-5"},
    {"arabic", "iso-8859-6"}, {"iso-8859-6", "iso-8859-6"}, {"iso8859-6", "iso-8859-6"},
    {"greek", "iso-8859-7"}, {"iso-8859-7", "iso-8859-7"}, {"iso8859-7", "iso-8859-7"},
    {"hebrew", "iso-8859-8"}, {"iso-8859-8", "iso-8859-8"}, {"iso8859-8", "iso-8859-8"},
    {"iso-8859-8-i", "iso-8859-8-i"}, {"logical", "iso-8859-8-i"},
    {"iso-8859-10", "iso-8859-10"}, {"iso8859-10", "iso-8859-10"}, {"latin6", "iso-8859-10"},
    {"iso-8859-13", "iso-8859-13"}, {"iso8859-13", "iso-8859-13"},
    {"iso-8859-14", "iso-8859-14"}, {"iso8859-14", "iso-8859-14"},
    {"iso-8859-15", "iso-8859-15"}, {"iso8859-15", "iso-8859-15"}, {"l9", "iso-8859-15"},
    {"iso-8859-16", "iso-8859-16"},
    {"cskoi8r", "koi8-r"}, {"koi", "koi8-r"}, {"koi8", "koi8-r"}, {"koi8-r", "koi8-r"}, {"koi8_r", "koi8-r"},
    {"koi8-ru", "koi8-u"}, {"koi8-u", "koi8-u"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"iso-8859-9", "windows-1254"}, {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "gbk"}, {"csgb2312", "gbk"}, {"gb2312", "gbk"}, {"gb_2312", "gbk"}, {"gb_2312-80", "gbk"},
    {"gbk", "gbk"}, {"iso-ir-58", "gbk"}, {"x-gbk", "gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5"}, {"big5-hkscs", "big5"}, {"cn-big5", "big5"}, {"csbig5", "big5"}, {"x-x-big5", "big5"},
    {"cseucpkdfmtjapanese", "euc-jp"}, {"euc-jp", "euc-jp"}, {"x-euc-jp", "euc-jp"},
    {"csiso2022jp", "iso-2022-jp"}, {"iso-2022-jp", "iso-2022-jp"},
    {"csshiftjis", "shift_jis"}, {"ms932", "shift_jis"}, {"ms_kanji", "shift_jis"}, {"shift-jis", "shift_jis"},
    {"shift_jis", "shift_jis"}, {"sjis", "shift_jis"}, {"windows-31j", "shift_jis"}, {"x-sjis", "shift_jis"},
    {"cseuckr", "euc-kr"}, {"csksc56011987", "euc-kr"}, {"euc-kr", "euc-kr"}, {"iso-ir-149", "euc-kr"},
    {"korean", "euc-kr"}, {"ks_c_5601-1987", "euc-kr"}, {"ks_c_5601-1989", "euc-kr"}, {"ksc5601", "euc-kr"},
    {"ksc_5601", "euc-kr"}, {"windows-949", "euc-kr"},
};

struct ExtraEntry {
    std::string_view name;
    const char* icu_name;
};
constexpr ExtraEntry EXTRA[] = {{"shift_jis", "windows-31j"}, {"euc-kr", "windows-949"}};

const char* icu_name_of(unsigned char index)
{
    if (index < ENCODINGS.size())
        return ENCODINGS[index].icu_name;
    return EXTRA[index - ENCODINGS.size()].icu_name;
}

std::string_view name_of(unsigned char index)
{
    if (index < ENCODINGS.size())
        return ENCODINGS[index].name;
    return EXTRA[index - ENCODINGS.size()].name;
}

std::optional<unsigned char> index_of_name(std::string_view name)
{
    for (std::size_t i = 0; i < ENCODINGS.size(); ++i)
        if (ENCODINGS[i].name == name)
            return static_cast<unsigned char>(i);
    if (name == "shift_jis")
        return SHIFT_JIS;
    if (name == "euc-kr")
        return EUC_KR;
    return std::nullopt;
}

// Code points that the Encoding standard's encoders refuse although ICU's
// converters would write them.
bool refused_by_encoder(std::string_view name, char32_t cp)
{
    if (name == "iso-2022-jp")
        return cp == 0x0E || cp == 0x0F || cp == 0x1B;
    if (name == "gb18030" || name == "gbk")
        return cp == 0xE5E5;
    return false;
}

// What the Encoding standard's Japanese encoders write for a few code
// points where ICU's tables differ: a byte of their own, or another code point.
std::optional<char> japanese_byte(std::string_view name, char32_t cp)
{
    if (name != "shift_jis" && name != "euc-jp")
        return std::nullopt;
    if (cp == 0xA5)
        return '\x5C';
    if (cp == 0x203E)
        return '\x7E';
    return std::nullopt;
}

char32_t remapped_for_encoder(std::string_view name, char32_t cp)
{
    if ((name == "shift_jis" || name == "euc-jp") && cp == 0x2212)
        return 0xFF0D;
    return cp;
}

// The code point reported for a refused one.
char32_t reported_error(std::string_view name, char32_t cp)
{
    return name == "iso-2022-jp" ? 0xFFFD : cp;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

void append_bytes(std::string& out, std::string_view bytes, EncodeSet set, SpaceAsPlus space_as_plus)
{
    for (char ch : bytes) {
        auto byte = static_cast<unsigned char>(ch);
        if (space_as_plus == SpaceAsPlus::Yes && byte == ' ')
            out.push_back('+');
        else if (in_encode_set(set, byte))
            detail::append_percent_byte(out, byte);
        else
            out.push_back(ch);
    }
}

void append_error(std::string& out, char32_t cp)
{
    out.append("%26%23");
    out.append(std::to_string(static_cast<unsigned long>(cp)));
    out.append("%3B");
}

} // namespace

std::optional<TextEncoding> TextEncoding::from_label(std::string_view label)
{
    while (!label.empty() && (label.front() == ' ' || label.front() == '\t' || label.front() == '\n'
                              || label.front() == '\f' || label.front() == '\r'))
        label.remove_prefix(1);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t' || label.back() == '\n'
                              || label.back() == '\f' || label.back() == '\r'))
        label.remove_suffix(1);
    for (const auto& entry : LABELS)
        if (detail::equals_ignoring_ascii_case(entry.label, label))
            if (auto index = index_of_name(entry.name))
                return TextEncoding(*index);
    return std::nullopt;
}

std::string_view TextEncoding::name() const { return name_of(m_index); }

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set, TextEncoding encoding,
                            SpaceAsPlus space_as_plus)
{
    if (encoding.is_utf8()) {
        if (space_as_plus == SpaceAsPlus::No) {
            append_percent_encoded(out, input, set);
            return;
        }
        append_bytes(out, input, set, space_as_plus);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const char* icu_name = icu_name_of(*index_of_name(encoding.name()));
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(icu_name, &status));
    if (U_FAILURE(status) || !converter) {
        // Not built into this ICU: write UTF-8 rather than lose the text.
        append_bytes(out, input, set, space_as_plus);
        return;
    }
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    const std::string_view name = encoding.name();
    std::u16string units;
    char bytes[64];
    // Converts `units` and appends the result, reporting each unmappable
    // character where it stood.
    auto convert = [&](bool flush) {
        const UChar* source = units.data();
        const UChar* source_end = units.data() + units.size();
        while (true) {
            char* target = bytes;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_fromUnicode(converter.get(), &target, bytes + sizeof bytes, &source, source_end, nullptr, flush,
                             &error);
            append_bytes(out, std::string_view(bytes, static_cast<std::size_t>(target - bytes)), set, space_as_plus);
            if (error == U_BUFFER_OVERFLOW_ERROR)
                continue;
            if (error == U_INVALID_CHAR_FOUND || error == U_ILLEGAL_CHAR_FOUND) {
                UChar bad[4];
                int8_t length = 4;
                UErrorCode ignored = U_ZERO_ERROR;
                ucnv_getInvalidUChars(converter.get(), bad, &length, &ignored);
                std::u16string_view invalid(bad, static_cast<std::size_t>(length));
                std::string decoded = zub_base::utf8::from_utf16(invalid);
                std::size_t pos = 0;
                auto cp = zub_base::utf8::decode(decoded, pos);
                append_error(out, cp.value_or(0xFFFD));
                continue;
            }
            break;
        }
        units.clear();
    };

    std::size_t pos = 0;
    while (pos < input.size()) {
        auto cp = zub_base::utf8::decode(input, pos).value_or(zub_base::utf8::REPLACEMENT);
        if (refused_by_encoder(name, cp)) {
            convert(false);
            append_error(out, reported_error(name, cp));
            continue;
        }
        if (auto byte = japanese_byte(name, cp)) {
            convert(false);
            append_bytes(out, std::string_view(&*byte, 1), set, space_as_plus);
            continue;
        }
        cp = remapped_for_encoder(name, cp);
        if (cp >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    convert(true);
}

} // namespace zub_url
