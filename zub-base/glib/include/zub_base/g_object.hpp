#pragma once

// An owned GObject reference, given up when it goes. `adopt` takes over a
// reference the caller already holds (what a `_new` or a "transfer full"
// call answers); `ref` takes a reference of its own to an object someone
// else owns.

#include <glib-object.h>

#include <utility>

namespace zub_base {

template <class T>
class GObjectRef {
public:
    GObjectRef() = default;
    static GObjectRef adopt(T* object)
    {
        GObjectRef owned;
        owned.m_object = object;
        return owned;
    }
    static GObjectRef ref(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }

    GObjectRef(GObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_object, nullptr));
        return *this;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() { reset(); }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(m_object, nullptr); }
    // Gives up the reference held, and holds `object` (adopted) instead.
    void reset(T* object = nullptr)
    {
        if (T* old = std::exchange(m_object, object))
            g_object_unref(old);
    }

private:
    T* m_object = nullptr;
};

template <class T>
GObjectRef<T> adopt_object(T* object)
{
    return GObjectRef<T>::adopt(object);
}

} // namespace zub_base
