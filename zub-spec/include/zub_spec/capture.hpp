#pragma once

// Lets embedded hosts hold back screenshots while a frame is still pending,
// and gives one capture request an identifier and a result slot.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <zub_base/shared_function.hpp>

namespace zub_spec::capture {

using Hold = zub_base::SharedFunction<bool()>;

// Process-wide, in registration order; nothing removes a hold.
void register_hold(Hold hold);
// Calls the holds (with the list's lock released, so a hold may register
// more) and stops at the first that is not settled. True when there are none.
bool holds_settled();

// What a capture probe answers.
struct Readiness {
    struct Pending {
        friend bool operator==(Pending, Pending) = default;
    };
    struct Idle {
        friend bool operator==(Idle, Idle) = default;
    };
    struct Ready {
        friend bool operator==(Ready, Ready) = default;
    };
    std::variant<Pending, Idle, Ready, std::string> value;
    friend bool operator==(const Readiness&, const Readiness&) = default;
};

// One capture request slot, used on one thread.
class Fence {
public:
    struct Idle {
        friend bool operator==(Idle, Idle) = default;
    };
    struct Pending {
        friend bool operator==(Pending, Pending) = default;
    };
    using State = std::variant<Idle, Pending, std::string>;

    // False, changing nothing, when already armed for `id`.
    bool begin(std::uint32_t id);
    // Dropped unless armed for `id` and still pending.
    void complete(std::uint32_t id, std::string result);
    State poll() const { return m_slot; }

private:
    State m_slot = Idle {};
    bool m_armed = false;
    std::uint32_t m_id = 0;
};

} // namespace zub_spec::capture
