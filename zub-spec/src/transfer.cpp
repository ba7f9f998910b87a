#include <zub_spec/transfer.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include <zub_base/ascii.hpp>
#include <zub_base/utf8.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_base/parse.hpp>

namespace zub_spec::transfer {

namespace {

constexpr std::uint8_t HEADER[8] = { 'Z', 'U', 'B', 'D', 'N', 'D', 0, 1 };

void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) { }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[pos_ + static_cast<std::size_t>(i)]) << (8 * i);
        pos_ += 4;
        return v;
    }
    std::span<const std::uint8_t> take(std::size_t n) {
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool allowed(Operation op, const Location& location) {
    return std::find(location.operations.begin(), location.operations.end(), op) != location.operations.end();
}

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    // Find the first and last non-white code points.
    std::size_t pos = 0;
    std::size_t first = std::string_view::npos;
    std::size_t last_end = 0;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const auto cp = zub_base::utf8::decode(s, pos);
        if (!cp || !is_white(*cp)) {
            if (first == std::string_view::npos) first = at;
            last_end = pos;
        }
    }
    if (first == std::string_view::npos) return {};
    return s.substr(first, last_end - first);
}


} // namespace

std::optional<std::span<const std::uint8_t>> Item::get(std::string_view mime) const {
    for (const auto& r : representations) {
        if (r.mime == mime) return r.bytes();
    }
    return std::nullopt;
}

std::vector<std::string> Offer::types() const {
    std::vector<std::string> out;
    for (const auto& item : items) {
        for (const auto& r : item.representations) {
            if (std::find(out.begin(), out.end(), r.mime) == out.end()) out.push_back(r.mime);
        }
    }
    return out;
}

std::optional<Bytes> Offer::encode() const {
    if (items.empty() || items.size() > MAX_ITEMS) return std::nullopt;
    Bytes out(std::begin(HEADER), std::end(HEADER));
    put_u32(out, static_cast<std::uint32_t>(items.size()));
    for (const auto& item : items) {
        const auto& reps = item.representations;
        if (reps.empty() || reps.size() > MAX_REPRESENTATIONS) return std::nullopt;
        put_u32(out, static_cast<std::uint32_t>(reps.size()));
        std::set<std::string_view> seen;
        for (const auto& r : reps) {
            if (!valid_mime(r.mime) || r.mime == TRANSFER_TYPE || !seen.insert(r.mime).second) return std::nullopt;
            const std::size_t data_len = r.data->size();
            // Sizes are bounded by the ceiling long before they could wrap.
            if (data_len > MAX_ENCODED || out.size() + 8 + r.mime.size() + data_len > MAX_ENCODED) return std::nullopt;
            put_u32(out, static_cast<std::uint32_t>(r.mime.size()));
            put_u32(out, static_cast<std::uint32_t>(data_len));
            out.insert(out.end(), r.mime.begin(), r.mime.end());
            out.insert(out.end(), r.data->begin(), r.data->end());
        }
    }
    return out;
}

std::optional<Offer> Offer::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MAX_ENCODED || bytes.size() < 12) return std::nullopt;
    if (std::memcmp(bytes.data(), HEADER, sizeof HEADER) != 0) return std::nullopt;
    Reader in(bytes.subspan(8));
    const std::uint32_t item_count = in.u32();
    if (item_count == 0 || item_count > MAX_ITEMS) return std::nullopt;
    Offer offer;
    offer.items.reserve(item_count);
    for (std::uint32_t i = 0; i < item_count; ++i) {
        if (in.remaining() < 4) return std::nullopt;
        const std::uint32_t rep_count = in.u32();
        if (rep_count == 0 || rep_count > MAX_REPRESENTATIONS) return std::nullopt;
        Item item;
        for (std::uint32_t k = 0; k < rep_count; ++k) {
            if (in.remaining() < 8) return std::nullopt;
            const std::uint32_t mime_len = in.u32();
            const std::uint32_t data_len = in.u32();
            if (mime_len >= 256 || mime_len > in.remaining()) return std::nullopt;
            const auto mime_bytes = in.take(mime_len);
            const std::string mime(reinterpret_cast<const char*>(mime_bytes.data()), mime_bytes.size());
            if (!zub_base::utf8::is_valid(mime) || !valid_mime(mime) || mime == TRANSFER_TYPE) return std::nullopt;
            for (const auto& earlier : item.representations) {
                if (earlier.mime == mime) return std::nullopt;
            }
            if (data_len > in.remaining()) return std::nullopt;
            const auto data = in.take(data_len);
            item.representations.push_back(Representation::make(mime, Bytes(data.begin(), data.end())));
        }
        offer.items.push_back(std::move(item));
    }
    if (in.remaining() != 0) return std::nullopt;
    return offer;
}

bool Location::has(std::string_view mime) const {
    return std::find(types.begin(), types.end(), mime) != types.end();
}

Operation Target::proposal(const Location& location) const {
    const Operation op = zub_process::ffi_guard::contain(Operation::None, [&] { return propose ? propose(location) : Operation::None; });
    return allowed(op, location) ? op : Operation::None;
}

bool Target::deliver(Location location, Offer offer) const {
    const Operation op = proposal(location);
    if (op == Operation::None) return false;
    Drop drop { std::move(offer), location.point, location.internal, op };
    return zub_process::ffi_guard::contain(false, [&] { return accept ? accept(std::move(drop)) : false; });
}

bool valid_mime(std::string_view mime) { return zub_base::ascii::is_mime_type(mime); }

std::optional<std::vector<std::string>> file_paths(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!zub_base::utf8::is_valid(text)) return std::nullopt;
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        constexpr std::string_view scheme = "file://";
        if (!line.starts_with(scheme) || line.size() == scheme.size()) return std::nullopt;
        std::string_view rest = line.substr(scheme.size());
        if (rest.front() != '/') {
            if (!rest.starts_with("localhost/")) return std::nullopt;
            rest.remove_prefix(std::string_view("localhost").size());
        }
        if (rest.find_first_of("#?") != std::string_view::npos) return std::nullopt;
        std::string path;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (c == '%') {
                if (i + 2 >= rest.size()) return std::nullopt;
                const auto hi = zub_base::parse::hex_digit(rest[i + 1]);
                const auto lo = zub_base::parse::hex_digit(rest[i + 2]);
                if (!hi || !lo) return std::nullopt;
                c = static_cast<char>(*hi * 16 + *lo);
                i += 2;
            }
            if (c == '\0') return std::nullopt;
            path.push_back(c);
        }
        if (paths.size() == 256) return std::nullopt;
        paths.push_back(std::move(path));
    }
    if (paths.empty()) return std::nullopt;
    return paths;
}

} // namespace zub_spec::transfer
