#include <zub_geometry/color.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include <zub_base/parse.hpp>

namespace zub_geometry {

namespace {

// Decodes one UTF-8 code point at text[i]; returns its length (1 for bad bytes).
std::size_t decode(std::string_view text, std::size_t i, char32_t& out) {
    const auto c0 = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    char32_t cp = c0;
    if (c0 >= 0xC0 && c0 < 0xE0) {
        len = 2;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 < 0xF0) {
        len = 3;
        cp = c0 & 0x0F;
    } else if (c0 >= 0xF0 && c0 < 0xF8) {
        len = 4;
        cp = c0 & 0x07;
    } else if (c0 >= 0x80) {
        out = 0xFFFD;
        return 1;
    }
    if (i + len > text.size()) {
        out = 0xFFFD;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) {
            out = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    out = cp;
    return len;
}

// Unicode White_Space.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// Splits at runs of white space; leading and trailing space give no words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    std::size_t start = std::string_view::npos;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = decode(text, i, cp);
        if (is_white(cp)) {
            if (start != std::string_view::npos) {
                out.push_back(text.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) out.push_back(text.substr(start));
    return out;
}


std::optional<double> parse_number(std::string_view word) {
    if (word.empty()) return std::nullopt;
    std::string_view body = word;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // from_chars takes no sign of its own here, so "+-1" stays refused.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec != std::errc {} || end != body.data() + body.size()) return std::nullopt;
    return negative ? -value : value;
}

double clamp01(double v) {
    if (std::isnan(v)) return v;
    return std::clamp(v, 0.0, 1.0);
}

double reduce_degrees(double h) {
    double r = std::fmod(h, 360.0);
    if (r < 0) r += 360.0;
    if (r >= 360.0) r = 0; // -tiny + 360 rounds up to 360
    return r;
}

void push_hex_byte(std::string& out, double channel) {
    static constexpr char digits[] = "0123456789abcdef";
    double v = std::isnan(channel) ? 0 : std::max(channel, 0.0);
    v = std::min(v, 1.0);
    const auto n = static_cast<unsigned>(std::min(std::round(v * 255.0), 255.0));
    out.push_back(digits[n >> 4]);
    out.push_back(digits[n & 15]);
}

} // namespace

std::string shortest_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::array<char, 400> buf {};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (ec != std::errc {}) return "0";
    return std::string(buf.data(), end);
}

std::optional<Color> Color::parse(std::string_view text) {
    const auto parts = words(text);
    // The trimmed text runs from the first word to the last.
    std::string_view trimmed;
    if (!parts.empty()) {
        const char* begin = parts.front().data();
        const char* end = parts.back().data() + parts.back().size();
        trimmed = std::string_view(begin, static_cast<std::size_t>(end - begin));
    }
    std::string_view candidate = trimmed;
    if (!candidate.empty() && candidate.front() == '#') candidate.remove_prefix(1);
    if (!candidate.empty() && std::all_of(candidate.begin(), candidate.end(), [](char c) { return zub_base::parse::is_hex_digit(c); })) {
        auto digit = [&](std::size_t i) { return zub_base::parse::hex_digit(candidate[i]).value_or(0); };
        auto single = [&](std::size_t i) { return digit(i) / 15.0; };
        auto pair = [&](std::size_t i) { return (digit(i) * 16 + digit(i + 1)) / 255.0; };
        switch (candidate.size()) {
        case 3: return Color { single(0), single(1), single(2), 1 };
        case 4: return Color { single(0), single(1), single(2), single(3) };
        case 6: return Color { pair(0), pair(2), pair(4), 1 };
        case 8: return Color { pair(0), pair(2), pair(4), pair(6) };
        default: return std::nullopt;
        }
    }
    if (parts.size() < 3 || parts.size() > 4) return std::nullopt;
    std::array<double, 4> v { 0, 0, 0, 1 };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto n = parse_number(parts[i]);
        if (!n) return std::nullopt;
        v[i] = clamp01(*n);
    }
    return Color { v[0], v[1], v[2], v[3] };
}

std::string Color::to_hex_string() const {
    std::string out = "#";
    push_hex_byte(out, r);
    push_hex_byte(out, g);
    push_hex_byte(out, b);
    if (!(a >= 1)) push_hex_byte(out, a);
    return out;
}

std::string Color::to_string() const {
    return shortest_decimal(r) + " " + shortest_decimal(g) + " " + shortest_decimal(b) + " " + shortest_decimal(a);
}

Color Color::hsla(double h, double s, double l, double alpha) {
    s = clamp01(s);
    l = clamp01(l);
    if (s == 0) return { l, l, l, alpha };
    const double hue = reduce_degrees(h) / 360.0;
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    auto channel = [&](double t) {
        t = t - std::trunc(t);
        if (t < 0) t += 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    return { channel(hue + 1.0 / 3), channel(hue), channel(hue - 1.0 / 3), alpha };
}

Color Color::hsva(double h, double s, double v, double alpha) {
    h = reduce_degrees(h);
    v = clamp01(v);
    s = clamp01(s);
    const double c = s * v;
    const double hp = h / 60.0;
    const double sector = std::trunc(hp);
    const double x = c * (1 - std::fabs((hp - 2 * std::trunc(hp / 2)) - 1));
    const double m = v - c;
    double rr = 0;
    double gg = 0;
    double bb = 0;
    if (sector < 1) {
        rr = c, gg = x;
    } else if (sector < 2) {
        rr = x, gg = c;
    } else if (sector < 3) {
        gg = c, bb = x;
    } else if (sector < 4) {
        gg = x, bb = c;
    } else if (sector < 5) {
        rr = x, bb = c;
    } else {
        rr = c, bb = x;
    }
    return { m + rr, m + gg, m + bb, alpha };
}

Hsl Color::to_hsl() const {
    double mx = -std::numeric_limits<double>::infinity();
    double mn = std::numeric_limits<double>::infinity();
    for (double c : { r, g, b }) {
        if (std::isnan(c)) continue;
        mx = std::max(mx, c);
        mn = std::min(mn, c);
    }
    if (mx < mn) return {}; // every component NaN
    const double half_max = std::numeric_limits<double>::max() * 0.5;
    const double l = (std::fabs(mx) > half_max || std::fabs(mn) > half_max) ? mx * 0.5 + mn * 0.5 : (mx + mn) * 0.5;
    const double d = mx - mn;
    if (!(std::fabs(d) >= 1e-9)) return { 0, 0, l };
    double s = d / (1 - std::fabs(2 * l - 1));
    s = std::isnan(s) ? 0 : std::clamp(s, 0.0, 1.0);
    double hue = 0;
    if (mx == r) {
        hue = std::fmod((g - b) / d, 6.0);
        if (hue < 0) hue += 6;
    } else if (mx == g) {
        hue = (b - r) / d + 2;
    } else {
        hue = (r - g) / d + 4;
    }
    return { reduce_degrees(hue * 60), s, l };
}

Color Color::lerp_hsl(const Color& other, double t) const {
    const Hsl p = to_hsl();
    const Hsl q = other.to_hsl();
    double dh = std::fmod(q.h - p.h, 360.0);
    if (dh < 0) dh += 360;
    if (dh > 180) dh -= 360;
    return hsla(p.h + t * dh, p.s + t * (q.s - p.s), p.l + t * (q.l - p.l), a + t * (other.a - a));
}

} // namespace zub_geometry
