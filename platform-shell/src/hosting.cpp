#include <platform_shell/shell.h>

#include <string>

#include <fmt/format.h>

#include <zub_base/log.hpp>

namespace {

// "ZubView_" and the name with every "." replaced by "_".
std::string provider_class(const char* name)
{
    std::string out = "ZubView_";
    for (const char* c = name ? name : ""; *c; ++c)
        out += *c == '.' ? '_' : *c;
    return out;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* zub_swiftui_make(const char* name, const char* props, const char* key)
{
    static_cast<void>(props);
    static_cast<void>(key);
    zub_base::log::write(zub_base::log::Level::Error, "zub-piece-swiftui",
                         fmt::format("zub-piece-swiftui: hosted views are not available on this platform; no provider {} for {:?}",
                                     provider_class(name), name ? name : ""));
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void zub_swiftui_update(void* view, const char* props)
{
    // Only views the shim made could be updated, and it makes none.
    static_cast<void>(view);
    static_cast<void>(props);
}
