#include <platform_shell/instance.hpp>

#include <cstdint>

#include <fmt/format.h>

#include <zub_base/env.hpp>
#include <zub_process/storage.hpp>

namespace platform_shell {

namespace {

std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

std::string instance_id()
{
    namespace storage = zub_process::storage;
    const std::string base = storage::BUILT_IN_APP_ID;
    auto profile = storage::data_dir();
    if (!profile)
        return base;
    std::filesystem::path folder = profile->lexically_normal();
    if (!folder.has_filename())
        folder = folder.parent_path(); // "/p/" is "/p"
    auto home = zub_base::env::get("HOME");
    if (home && home->starts_with('/')) {
        std::filesystem::path standard = std::filesystem::path(*home) / ".local" / "share" / storage::folder_name(base);
        if (folder == standard.lexically_normal())
            return base;
    }
    return fmt::format("{}.Profile{:016x}", base, fnv1a(folder.string()));
}

} // namespace platform_shell
