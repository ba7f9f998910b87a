#pragma once

// A record type declares its fields once, as a table of (label, member):
//
//     struct Visit {
//         std::uint64_t id;
//         std::string title;
//         std::int64_t visits;
//         std::uint64_t handle() const { return id; }
//         static constexpr auto fields = zub_model::fields(
//             zub_model::field("title", &Visit::title),
//             zub_model::field("visits", &Visit::visits));
//     };
//
// The table gives each field its field key (computed from the label at
// compile time) and the generic read_field / apply_field that undo uses.

#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <zub_model/change.hpp>
#include <zub_model/key.hpp>

namespace zub_model {

template <class T, class V>
struct FieldDesc {
    using record_type = T;
    using value_type = V;
    const char* label;
    V T::*member;
    std::uint64_t key;
};

template <class T, class V>
constexpr FieldDesc<T, V> field(const char* label, V T::*member)
{
    return { label, member, field_key(label) };
}

template <class... D>
constexpr std::tuple<D...> fields(D... descs)
{
    return { descs... };
}

// Whether a type provides its identity handle.
template <class T>
concept Identified = requires(const T& t) {
    { t.handle() } -> std::convertible_to<std::uint64_t>;
};

template <class T>
concept HasFieldTable = requires { T::fields; };

// The descriptor of the field stored in `Member`, found in T's table at compile time.
template <auto Member, class T = void>
constexpr auto field_desc()
{
    using M = decltype(Member);
    return []<class R, class V>(V R::*) {
        constexpr auto& table = R::fields;
        return std::apply(
            [](const auto&... d) {
                FieldDesc<R, V> found { nullptr, nullptr, 0 };
                (
                    [&] {
                        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(d)>, FieldDesc<R, V>>)
                            if (d.member == Member)
                                found = d;
                    }(),
                    ...);
                return found;
            },
            table);
    }(M {});
}

// Undo's field access, derived from the table: the field's value as a shared
// value, or none for a label the type does not have.
template <HasFieldTable T>
SharedValue read_field(const T& record, std::string_view label)
{
    SharedValue out;
    std::apply(
        [&](const auto&... d) {
            (
                [&] {
                    if (!out && label == d.label)
                        out = share_value(record.*(d.member));
                }(),
                ...);
        },
        T::fields);
    return out;
}

// Writes the field when the label is known and the value holds the field's type.
template <HasFieldTable T>
bool apply_field(T& record, std::string_view label, const SharedValue& value)
{
    bool applied = false;
    std::apply(
        [&](const auto&... d) {
            (
                [&] {
                    using V = typename std::remove_cvref_t<decltype(d)>::value_type;
                    if (!applied && label == d.label) {
                        if (const V* v = value_as<V>(value)) {
                            record.*(d.member) = *v;
                            applied = true;
                        }
                    }
                }(),
                ...);
        },
        T::fields);
    return applied;
}

} // namespace zub_model
