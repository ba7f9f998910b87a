#pragma once

// Per-bundle cache of expensive formatter objects, one object per type.
// Entering it again while it is in use is a programming error and panics.

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <zub_fluent/langid.hpp>

namespace zub_fluent {

class Memoizer {
public:
    explicit Memoizer(LanguageIdentifier language) : m_language(std::move(language)) {}
    Memoizer(const Memoizer&) = delete;
    Memoizer& operator=(const Memoizer&) = delete;

    const LanguageIdentifier& language() const { return m_language; }

    // Calls `use` with the object of type T, made as T(language) on first use.
    template <class T, class F>
    decltype(auto) with(F&& use)
    {
        Entry guard(*this);
        auto& slot = m_objects[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<Holder<T>>(m_language);
        return use(static_cast<Holder<T>&>(*slot).value);
    }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder final : HolderBase {
        explicit Holder(const LanguageIdentifier& language) : value(language) {}
        T value;
    };
    struct Entry {
        explicit Entry(Memoizer& m);
        ~Entry() { memoizer.m_in_use = false; }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        Memoizer& memoizer;
    };

    LanguageIdentifier m_language;
    std::unordered_map<std::type_index, std::unique_ptr<HolderBase>> m_objects;
    bool m_in_use = false;
};

} // namespace zub_fluent
