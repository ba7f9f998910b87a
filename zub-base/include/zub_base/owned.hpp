#pragma once

// An owned C resource, given up by its own release function when it goes:
// the unique half beside `GObjectRef`. Each package names the handles of
// the types it uses after what they hold, e.g.
//     using OwnedBytes = zub_base::Owned<GBytes, g_bytes_unref>;
// `out(handle)` lends a C call the `T**` it fills in: the handle gives up
// what it held first, and takes what was put there once the call's
// statement ends.

#include <memory>

namespace zub_base {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* resource) const
    {
        Release(resource);
    }
};

template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

template <class Handle>
class OutParam {
public:
    using Pointer = typename Handle::pointer;

    explicit OutParam(Handle& handle) : m_handle(handle) { m_handle.reset(); }
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    ~OutParam()
    {
        if (m_value)
            m_handle.reset(m_value);
    }

    operator Pointer*() { return &m_value; }

private:
    Handle& m_handle;
    Pointer m_value = nullptr;
};

template <class Handle>
OutParam<Handle> out(Handle& handle)
{
    return OutParam<Handle>(handle);
}

} // namespace zub_base
