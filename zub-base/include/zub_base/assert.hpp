#pragma once

// An invariant the code relies on and never expects to see broken: a node's
// parent, a reaction's scope, the order of a queue. Where ZUB_ASSERTIONS is
// on (the Debug, sanitizer and fuzz builds) a broken one aborts, naming the
// condition and its place; elsewhere the condition is still compiled, so it
// cannot rot, but never evaluated. What a user or a peer supplies is never
// asserted: it gets its error.

namespace zub_base::detail {
[[noreturn]] void assertion_failed(const char* condition, const char* file, int line, const char* function);
} // namespace zub_base::detail

#if defined(ZUB_ASSERTIONS) && ZUB_ASSERTIONS
#define ZUB_ASSERT(condition)                                                                                          \
    (static_cast<bool>(condition) ? static_cast<void>(0)                                                               \
                                  : ::zub_base::detail::assertion_failed(#condition, __FILE__, __LINE__, __func__))
#else
#define ZUB_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
