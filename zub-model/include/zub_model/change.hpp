#pragma once

// Change records: every write to a store, when anyone listens, becomes one
// Change fed to this thread's change sinks. The author tells a user's edit
// apart from the database applying rows or the undo stack replaying history.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>

namespace zub_model {

// A shared value of any type; copies share it.
using SharedValue = std::shared_ptr<const std::any>;

template <class T>
SharedValue share_value(T value)
{
    return std::make_shared<const std::any>(std::move(value));
}

// The value inside, when it holds a T.
template <class T>
const T* value_as(const SharedValue& value)
{
    return value ? std::any_cast<T>(value.get()) : nullptr;
}

enum class Op : std::uint8_t { Set = 0, Insert = 1, Delete = 2, Move = 3 };
std::string_view op_name(Op op);

// The handle that names a store's collection as a whole.
inline constexpr std::uint64_t COLLECTION_KEY = ~std::uint64_t { 0 };

struct Change {
    std::vector<std::uint64_t> components; // store key [, record handle [, field key]]
    const char* label = "";                // static text
    Op op = Op::Set;
    SharedValue prior;
    SharedValue value;
    const char* author = nullptr; // static text or none

    // Change { components: [..], label: "..", op: Set, prior: Some(..), value: None, author: None }
    std::string debug_text() const;
};

using ChangeSink = zub_base::SharedFunction<void(const Change&)>;

std::uint64_t install_change_sink(ChangeSink sink);
void remove_change_sink(std::uint64_t id);
bool sinks_active();
void feed_sinks(const Change& change);

const char* current_author();

// Runs `body` with `author` current, restoring the previous author afterwards,
// also when the body throws.
template <class F>
decltype(auto) with_author(const char* author, F&& body);

void want_values_standing(bool on);
bool values_wanted();
bool previewing();
bool recording();
// Appends to the active recording, when one is active.
void record_change(const Change& change);

void announce(const std::vector<std::uint64_t>& components, const char* label);
// The values before and after go to the sinks, so undo can replay the write.
void announce_op(const std::vector<std::uint64_t>& components, const char* label, Op op, SharedValue prior = {}, SharedValue value = {});

namespace detail {
class AuthorScope {
public:
    explicit AuthorScope(const char* author);
    ~AuthorScope();
    AuthorScope(const AuthorScope&) = delete;
    AuthorScope& operator=(const AuthorScope&) = delete;

private:
    const char* m_previous;
};
} // namespace detail

template <class F>
decltype(auto) with_author(const char* author, F&& body)
{
    detail::AuthorScope scope(author);
    return std::forward<F>(body)();
}

} // namespace zub_model
