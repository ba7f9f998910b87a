#include <zub_spec/draw_op.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <zub_geometry/color.hpp>

namespace zub_spec {

namespace {

using Record = std::array<double, 9>;

constexpr double WHITE_WORD = 4294967295.0;

double op(OpCode c) { return static_cast<double>(static_cast<int>(c)); }

std::uint32_t channel(double v) {
    if (std::isnan(v)) return 0;
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<std::uint32_t>(v * 255.0);
}

std::uint32_t word_of(const Color& c) {
    return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

std::string hex8(std::uint32_t w) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = digits[w & 15];
        w >>= 4;
    }
    return s;
}

std::uint64_t fnv(std::uint64_t h, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        h ^= (bits >> (8 * i)) & 0xFF;
        h *= 0x100000001b3ULL;
    }
    return h;
}

double key_of(const std::vector<double>& seq) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (double v : seq) h = fnv(h, v);
    const std::uint64_t low = h & ((std::uint64_t { 1 } << 53) - 1);
    return low == 0 ? 1.0 : static_cast<double>(low);
}

class Encoder {
public:
    Encoder(std::vector<double>& records, std::vector<std::string>& strings, std::vector<double>* numbers)
        : records_(records), strings_(strings), numbers_(numbers) { }

    void push(const Record& r) { records_.insert(records_.end(), r.begin(), r.end()); }

    void gradient(const Paint& paint) {
        if (const auto* lin = std::get_if<LinearGradient>(&paint)) {
            push({ op(OpCode::SetGradient), lin->start.x, lin->start.y, lin->end.x, lin->end.y,
                static_cast<double>(lin->stops.size()), 0, 0, 0 });
            strings_.push_back(stops(lin->stops));
        } else if (const auto* rad = std::get_if<RadialGradient>(&paint)) {
            push({ op(OpCode::SetGradient), rad->center.x, rad->center.y, rad->radius, 0,
                static_cast<double>(rad->stops.size()), 1, 0, 0 });
            strings_.push_back(stops(rad->stops));
        }
    }

    void stroke_style(const StrokeStyle& s) {
        if (s.is_default()) return;
        push({ op(OpCode::SetStrokeStyle), static_cast<double>(static_cast<int>(s.cap)),
            static_cast<double>(static_cast<int>(s.join)), s.miter_limit, s.dash_phase,
            static_cast<double>(s.dash.size()), 0, 0, 0 });
        std::string text;
        for (std::size_t i = 0; i < s.dash.size(); ++i) {
            if (i) text += ' ';
            text += zub_geometry::shortest_decimal(s.dash[i]);
        }
        strings_.push_back(std::move(text));
    }

    void shape(const Shape& shape, bool stroked, double width, const Paint& paint) {
        const double colour = std::holds_alternative<Color>(paint) ? color_word(std::get<Color>(paint)) : WHITE_WORD;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                const auto pick = [&](OpCode fill, OpCode stroke) { return op(stroked ? stroke : fill); };
                if constexpr (std::is_same_v<T, shape::Rect>) {
                    const Rect& r = v.rect;
                    push({ pick(OpCode::FillRect, OpCode::StrokeRect), r.x, r.y, r.width, r.height, 0, 0, width, colour });
                } else if constexpr (std::is_same_v<T, shape::RoundedRect>) {
                    const Rect& r = v.rect;
                    push({ pick(OpCode::FillRoundedRect, OpCode::StrokeRoundedRect), r.x, r.y, r.width, r.height, v.radius,
                        0, width, colour });
                } else if constexpr (std::is_same_v<T, shape::Ellipse>) {
                    const Rect& r = v.rect;
                    push({ pick(OpCode::FillEllipse, OpCode::StrokeEllipse), r.x, r.y, r.width, r.height, 0, 0, width,
                        colour });
                } else if constexpr (std::is_same_v<T, shape::Arc>) {
                    const Rect& r = v.rect;
                    push({ op(OpCode::DrawArc), r.x, r.y, r.width, r.height, v.start, v.sweep, width, colour });
                } else if constexpr (std::is_same_v<T, shape::Line>) {
                    push({ op(OpCode::DrawLine), v.from.x, v.from.y, v.to.x, v.to.y, 0, 0, width, colour });
                } else if constexpr (std::is_same_v<T, shape::Polygon>) {
                    const auto [offset, count] = polygon(v.points);
                    push({ pick(OpCode::FillPolygon, OpCode::StrokePolygon), geometry_key(shape), offset, count, 0, 0, 0,
                        width, colour });
                } else {
                    const auto [offset, count] = path(v.path);
                    push({ pick(OpCode::FillPath, OpCode::StrokePath), geometry_key(shape), offset, count, 0, 0,
                        v.path.even_odd ? 1.0 : 0.0, width, colour });
                }
            },
            shape.form);
    }

    void clip(const Shape& shape) {
        const double code = op(OpCode::Clip);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, shape::RoundedRect>) {
                    push({ code, v.rect.x, v.rect.y, v.rect.width, v.rect.height, v.radius, 1, 0, 0 });
                } else if constexpr (std::is_same_v<T, shape::Ellipse>) {
                    push({ code, v.rect.x, v.rect.y, v.rect.width, v.rect.height, 0, 2, 0, 0 });
                } else if constexpr (std::is_same_v<T, shape::Path>) {
                    const auto [offset, count] = path(v.path);
                    push({ code, geometry_key(shape), offset, count, 0, v.path.even_odd ? 1.0 : 0.0, 3, 0, 0 });
                } else if constexpr (std::is_same_v<T, shape::Polygon>) {
                    const auto [offset, count] = polygon(v.points);
                    push({ code, geometry_key(shape), offset, count, 0, 0, 4, 0, 0 });
                } else {
                    const Rect r = shape.bounds();
                    push({ code, r.x, r.y, r.width, r.height, 0, 0, 0, 0 });
                }
            },
            shape.form);
    }

    void encode(const DrawOp& d) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, draw::Fill>) {
                    gradient(v.paint);
                    shape(v.shape, false, 0, v.paint);
                } else if constexpr (std::is_same_v<T, draw::Stroke>) {
                    stroke_style(v.style);
                    gradient(v.paint);
                    shape(v.shape, true, v.style.width, v.paint);
                } else if constexpr (std::is_same_v<T, draw::Text>) {
                    text(v);
                } else if constexpr (std::is_same_v<T, draw::ShapeBatch>) {
                    if (v.data) batch(*v.data);
                } else if constexpr (std::is_same_v<T, draw::Image>) {
                    if (v.source) {
                        push({ op(OpCode::SetImageSource), v.source->x, v.source->y, v.source->width, v.source->height, 0,
                            0, 0, 0 });
                    }
                    push({ op(OpCode::DrawImage), v.dest.x, v.dest.y, v.dest.width, v.dest.height,
                        static_cast<double>(v.bitmap), v.opacity, 0, 0 });
                } else if constexpr (std::is_same_v<T, draw::Clip>) {
                    clip(v.shape);
                } else if constexpr (std::is_same_v<T, draw::Save>) {
                    push({ op(OpCode::Save), 0, 0, 0, 0, 0, 0, 0, 0 });
                } else if constexpr (std::is_same_v<T, draw::Restore>) {
                    push({ op(OpCode::Restore), 0, 0, 0, 0, 0, 0, 0, 0 });
                } else {
                    const Transform& t = v.transform;
                    push({ op(OpCode::Concat), t.m11, t.m12, t.m21, t.m22, t.tx, t.ty, 0, 0 });
                }
            },
            d.op);
    }

private:
    static std::string stops(const std::vector<GradientStop>& list) {
        std::string text;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) text += ' ';
            text += zub_geometry::shortest_decimal(list[i].first);
            text += ',';
            text += hex8(word_of(list[i].second));
        }
        return text;
    }

    void text(const draw::Text& t) {
        const CanvasFont& f = t.font;
        if (f.italic || f.family || f.weight) {
            const double weight = f.weight ? 100.0 * (static_cast<int>(*f.weight) + 1) : 0.0;
            push({ op(OpCode::SetFont), weight, f.italic ? 1.0 : 0.0, 0, 0, 0, 0, 0, 0 });
            std::string family = f.family.value_or(std::string {});
            for (char& c : family) {
                if (c == '\x1e' || c == '\x1f') c = ' ';
            }
            strings_.push_back(std::move(family));
        }
        push({ op(OpCode::DrawText), t.x, t.y, 0, 0, t.size, t.anchor.pack(), 0, color_word(t.color) });
        strings_.push_back(t.text);
    }

    void batch(const draw::ShapeBatchData& b) {
        if (b.offsets.empty()) return;
        gradient(b.paint);
        push({ op(OpCode::BeginBatch), static_cast<double>(b.offsets.size()), 0, 0, 0, 0, 0, 0, 0 });
        for (std::size_t i = 0; i < b.offsets.size(); i += 4) {
            Record r { op(OpCode::BatchOffsets), 0, 0, 0, 0, 0, 0, 0, 0 };
            for (std::size_t k = 0; k < 4 && i + k < b.offsets.size(); ++k) {
                r[1 + 2 * k] = b.offsets[i + k].x;
                r[2 + 2 * k] = b.offsets[i + k].y;
            }
            push(r);
        }
        if (b.stroke) stroke_style(*b.stroke);
        shape(b.shape, b.stroke.has_value(), b.stroke ? b.stroke->width : 0, b.paint);
    }

    std::pair<double, double> polygon(const std::vector<Point>& points) {
        if (!numbers_) {
            strings_.push_back(encode_points(points));
            return { 0, 0 };
        }
        const auto offset = numbers_->size();
        point_numbers(*numbers_, points);
        strings_.emplace_back();
        return { static_cast<double>(offset), static_cast<double>(numbers_->size() - offset) };
    }

    std::pair<double, double> path(const Path& p) {
        if (!numbers_) {
            strings_.push_back(encode_path(p));
            return { 0, 0 };
        }
        const auto offset = numbers_->size();
        path_numbers(*numbers_, p);
        strings_.emplace_back();
        return { static_cast<double>(offset), static_cast<double>(numbers_->size() - offset) };
    }

    std::vector<double>& records_;
    std::vector<std::string>& strings_;
    std::vector<double>* numbers_;
};

} // namespace

double color_word(const Color& c) { return static_cast<double>(word_of(c)); }

std::optional<OpCode> opcode_from_wire(double value) {
    if (!(value >= 0 && value <= 23) || std::trunc(value) != value) return std::nullopt;
    return static_cast<OpCode>(static_cast<int>(value));
}

void encode_ops_into(std::vector<double>& records, std::vector<std::string>& strings, const std::vector<DrawOp>& ops,
    std::vector<double>* numbers) {
    records.reserve(records.size() + 9 * ops.size());
    Encoder enc(records, strings, numbers);
    for (const auto& d : ops) enc.encode(d);
}

WireOps encode_ops(const std::vector<DrawOp>& ops) {
    WireOps out;
    encode_ops_into(out.records, out.strings, ops, nullptr);
    return out;
}

WireOps encode_ops_with_geometry(const std::vector<DrawOp>& ops) {
    WireOps out;
    encode_ops_into(out.records, out.strings, ops, &out.numbers);
    return out;
}

void push_wire_num(std::string& out, double v) {
    const double n = std::round(v * 1000000.0);
    if (std::isnan(n) || std::fabs(n) >= 9e15) {
        out += zub_geometry::shortest_decimal(v);
        return;
    }
    auto m = static_cast<std::int64_t>(n);
    if (m < 0) {
        out += '-';
        m = -m;
    }
    out += std::to_string(m / 1000000);
    std::int64_t f = m % 1000000;
    if (f == 0) {
        // Also where a tiny negative rounded to zero: the sign was written
        // above only for m < 0, so "-0" cannot occur.
        return;
    }
    int digits = 6;
    while (f % 10 == 0) {
        f /= 10;
        --digits;
    }
    std::string frac = std::to_string(f);
    out += '.';
    out.append(static_cast<std::size_t>(digits) - frac.size(), '0');
    out += frac;
}

std::string encode_points(const std::vector<Point>& points) {
    std::string out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ' ';
        push_wire_num(out, points[i].x);
        out += ',';
        push_wire_num(out, points[i].y);
    }
    return out;
}

std::string encode_path(const Path& path) {
    std::vector<double> nums;
    std::string out;
    for (const auto& s : path.segments) {
        nums.clear();
        path_numbers(nums, Path { { s }, false });
        static constexpr const char* letters[] = { "M", "L", "Q", "C", "Z" };
        if (!out.empty()) out += ' ';
        out += letters[s.index()];
        for (std::size_t i = 1; i < nums.size(); ++i) {
            out += ' ';
            push_wire_num(out, nums[i]);
        }
    }
    return out;
}

void point_numbers(std::vector<double>& out, const std::vector<Point>& points) {
    for (auto p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
}

void path_numbers(std::vector<double>& out, const Path& path) {
    for (const auto& s : path.segments) {
        out.push_back(static_cast<double>(s.index()));
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, seg::QuadTo>) {
                    out.insert(out.end(), { v.control.x, v.control.y });
                } else if constexpr (std::is_same_v<T, seg::CubicTo>) {
                    out.insert(out.end(), { v.control1.x, v.control1.y, v.control2.x, v.control2.y });
                }
                if constexpr (!std::is_same_v<T, seg::Close>) out.insert(out.end(), { v.to.x, v.to.y });
            },
            s);
    }
}

double geometry_key(const Shape& shape) {
    std::vector<double> seq;
    if (const auto* poly = std::get_if<shape::Polygon>(&shape.form)) {
        seq.push_back(11);
        point_numbers(seq, poly->points);
    } else if (const auto* p = std::get_if<shape::Path>(&shape.form)) {
        seq.push_back(15);
        seq.push_back(p->path.even_odd ? 1 : 0);
        path_numbers(seq, p->path);
    } else {
        return 0;
    }
    return key_of(seq);
}

} // namespace zub_spec
