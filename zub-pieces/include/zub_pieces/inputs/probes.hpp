#pragma once

// What the running toolkit can do for the input pieces that are native on
// some toolkits and composed, or missing, on others: each asks the tree's
// capability query once. A piece that always has a composed form reports an
// unsupported capability as emulated (composed).

#include <zub_spec/caps.hpp>

namespace zub_pieces {

namespace probes {
// Unsupported becomes Emulated; the other answers pass unchanged.
zub_spec::Support composed_at_least(zub_spec::Support support);
} // namespace probes

namespace searchfield {
zub_spec::Support support();
}
namespace stepper {
zub_spec::Support support();
}
namespace datetime {
zub_spec::Support support();
}

} // namespace zub_pieces
