#pragma once

// Typed, reactive preferences. A preference is declared once as a static
// Pref; `signal` gives its Signal, read from the store once per thread. A
// watch on the signal writes every later value back at the end of the
// reactive turn (so several writes in one turn store only the last): a value
// equal to the default removes the key, anything else is stored as text.
// Keys whose latest write the store refused are listed in
// persistence_failures. Main thread only (per thread, like the runtime).

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <zub_part_preferences/pref_value.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_part_preferences::typed {

// The keys whose most recent write or removal the store did not confirm, in
// the order they first failed.
zub_reactive::Signal<std::vector<std::string>> persistence_failures();

// Removes the key from the thread's store, reads it back and records the outcome.
void remove_checked(std::string_view key);

// Records the outcome of a write: a refusal is logged and listed once; a
// confirmed write takes the key off the list.
void note_persistence(std::string_view key, bool ok);

namespace detail {

std::any* find_cached(std::string_view key, std::type_index type);
void insert_cached(std::string_view key, std::type_index type, std::any signal);
bool env_forces_default(const char* env);
void remove_checked_in(Store& store, std::string_view key);

} // namespace detail

template <PrefValueType T>
struct Pref {
    std::string_view key;
    T (*default_value)();
    const char* env = nullptr; // set and not empty: the run starts at the default

    zub_reactive::Signal<T> signal() const;

    // Writes the signal; the store follows at the end of the turn.
    void set(T value) const { signal().set(std::move(value)); }

    // Calls `callback(value)` after each later change, in the current scope.
    template <class F>
    void watch(F&& callback) const
    {
        auto sig = signal();
        zub_reactive::watch([sig] { return sig.get(); },
                            [callback = std::forward<F>(callback)](const T& value, const T&) mutable { callback(value); });
    }
};

template <PrefValueType T>
zub_reactive::Signal<T> Pref<T>::signal() const
{
    using zub_reactive::Scope;
    using zub_reactive::Signal;

    // One signal per key and thread; one of another type counts as absent.
    if (std::any* cached = detail::find_cached(key, typeid(Signal<T>)))
        return std::any_cast<Signal<T>>(*cached);

    // The environment may force the default; else the stored text, when it decodes.
    std::shared_ptr<Store> store = current_store();
    T initial = [&] {
        if (detail::env_forces_default(env))
            return default_value();
        if (auto text = store->get(key))
            if (auto decoded = PrefValue<T>::decode(*text))
                return std::move(*decoded);
        return default_value();
    }();

    // The signal, cached under the key for the next reader.
    Signal<T> sig = Signal<T>::new_in(Scope::root(), std::move(initial));
    detail::insert_cached(key, typeid(Signal<T>), sig);

    // The write-back, run by the flush once per turn with the final value.
    Scope::root().enter([&] {
        zub_reactive::watch([sig] { return sig.get(); },
                            [key = std::string(key), make_default = default_value, store](const T& value, const T&) {
                                if (value == make_default()) {
                                    detail::remove_checked_in(*store, key);
                                } else {
                                    bool ok = store->set(key, PrefValue<T>::encode(value));
                                    note_persistence(key, ok);
                                }
                            });
    });
    return sig;
}

} // namespace zub_part_preferences::typed
