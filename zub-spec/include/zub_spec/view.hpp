#pragma once

// What the engine holds of a native view: an opaque, reference-counted handle
// the backend hands out and takes back, and the size proposals of layout.

#include <memory>
#include <optional>

#include <zub_geometry/geometry.hpp>

namespace zub_spec {

// Each backend derives its own view wrapper; the engine never looks inside.
class NativeView {
public:
    virtual ~NativeView() = default;
};

// The engine stores one handle per native node and passes it back by reference.
using Handle = std::shared_ptr<NativeView>;

// A missing dimension means the parent leaves it open.
struct Proposal {
    std::optional<double> width;
    std::optional<double> height;
    friend bool operator==(const Proposal&, const Proposal&) = default;
};

} // namespace zub_spec
