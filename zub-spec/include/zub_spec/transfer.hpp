#pragma once

// Data transfer between native views: what a drag source offers, the byte
// form an offer takes on the platform's pasteboard, what a toolkit reports
// about a hovering drag, and the drop target registered on a node.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_geometry/geometry.hpp>

namespace zub_spec::transfer {

// An encoded offer travels on the pasteboard under this type; it never names
// a representation inside an offer.
inline constexpr std::string_view TRANSFER_TYPE = "application/vnd.zub.transfer";
inline constexpr std::size_t MAX_ENCODED = 67'108'864;
inline constexpr std::size_t MAX_ITEMS = 256;
inline constexpr std::size_t MAX_REPRESENTATIONS = 32;

using Bytes = std::vector<std::uint8_t>;

struct Representation {
    std::string mime {};
    std::shared_ptr<const Bytes> data = std::make_shared<const Bytes>(); // shared, never copied

    // No validation: the encoder checks.
    static Representation make(std::string_view mime, Bytes data) {
        return { std::string(mime), std::make_shared<const Bytes>(std::move(data)) };
    }
    std::span<const std::uint8_t> bytes() const { return *data; }
    friend bool operator==(const Representation& a, const Representation& b) {
        return a.mime == b.mime && *a.data == *b.data;
    }
};

struct Item {
    std::vector<Representation> representations {};

    // The data of the first representation of exactly this type.
    std::optional<std::span<const std::uint8_t>> get(std::string_view mime) const;
    friend bool operator==(const Item&, const Item&) = default;
};

struct Offer {
    std::vector<Item> items {};

    // Distinct types in order of first appearance.
    std::vector<std::string> types() const;
    // None when the offer breaks a rule of the format; never partial output.
    std::optional<Bytes> encode() const;
    static std::optional<Offer> decode(std::span<const std::uint8_t> bytes);
    friend bool operator==(const Offer&, const Offer&) = default;
};

enum class Operation : std::uint8_t { None = 0, Copy = 1, Move = 2 };

struct Location {
    std::vector<std::string> types {};
    std::vector<Operation> operations {}; // what the source allows
    zub_geometry::Point point {};
    bool internal = false;

    bool has(std::string_view mime) const;
};

struct Drop {
    Offer offer {};
    zub_geometry::Point point {};
    bool internal = false;
    Operation operation = Operation::Copy;
};

// Copies share both closures.
struct Target {
    std::vector<std::string> types {};
    zub_base::SharedFunction<Operation(const Location&)> propose {};
    zub_base::SharedFunction<bool(Drop)> accept {};

    // The closure's answer when the location allows it, else None; a panic answers None.
    Operation proposal(const Location& location) const;
    // Asks again, then hands the drop over; false (and the offer released) when refused.
    bool deliver(Location location, Offer offer) const;
};

bool valid_mime(std::string_view mime);

// Local paths from a "text/uri-list" of file URLs; none for any bad line.
std::optional<std::vector<std::string>> file_paths(std::span<const std::uint8_t> bytes);

} // namespace zub_spec::transfer
