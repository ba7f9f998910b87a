#pragma once

// The per-thread state of one module, created on first use. A state byte
// tells "not yet created" from "destroyed at thread exit", so that code run
// by the destructors of the thread's other objects never touches freed memory.

#include <cstdint>
#include <string_view>

namespace zub_core::detail {

// Stops the process: the module's state was used during or after the thread's teardown.
[[noreturn]] void thread_state_destroyed(std::string_view module);

template <class T>
class ThreadState {
public:
    // The state, created on first use; stops the process once it is destroyed.
    static T& get(std::string_view module)
    {
        if (T* state = get_or_null())
            return *state;
        thread_state_destroyed(module);
    }

    // The state when it exists now; never creates it (for code run at process exit).
    static T* peek() { return t_ptr; }

    // Null once destroyed: for drop paths that may run while the thread ends.
    static T* get_or_null()
    {
        if (t_ptr)
            return t_ptr;
        if (t_state == DESTROYED)
            return nullptr;
        static thread_local Holder holder;
        (void)holder;
        t_ptr = new T;
        t_state = ALIVE;
        return t_ptr;
    }

private:
    static constexpr std::uint8_t ALIVE = 1;
    static constexpr std::uint8_t DESTROYED = 2;

    struct Holder {
        ~Holder()
        {
            // Marked first, so that destructors of the state's own values
            // that come back here find it gone.
            T* state = t_ptr;
            t_ptr = nullptr;
            t_state = DESTROYED;
            delete state;
        }
    };

    static inline thread_local constinit T* t_ptr = nullptr;
    static inline thread_local constinit std::uint8_t t_state = 0;
};

} // namespace zub_core::detail
