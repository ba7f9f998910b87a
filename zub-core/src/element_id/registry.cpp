#include <zub_core/element_id/registry.hpp>

#include <algorithm>
#include <map>

#include <fmt/core.h>

// Bounds of the link-time table, provided by the linker for a section whose
// name is an identifier; weak, so that a program without declarations links.
extern "C" {
extern const zub_core::element_id::Declaration* const __start_zub_element_ids[] __attribute__((weak));
extern const zub_core::element_id::Declaration* const __stop_zub_element_ids[] __attribute__((weak));
}

namespace zub_core::element_id {

namespace {

RegisteredId registered(const Declaration& declaration)
{
    RegisteredId entry;
    entry.name = declaration.name;
    entry.package = declaration.package;
    entry.version = declaration.version;
    if (!declaration.file.empty())
        entry.locations.push_back(fmt::format("{}:{}", declaration.file, declaration.line));
    entry.keyed = declaration.keyed;
    return entry;
}

std::string describe(const RegisteredId& entry)
{
    std::string text = fmt::format("{} in {} {}", entry.keyed == KEYED ? "keyed" : "static", entry.package,
                                   entry.version);
    if (!entry.locations.empty())
        text += fmt::format(" at {}", entry.locations.front());
    return text;
}

} // namespace

Registry build_registry(std::span<const Declaration* const> declarations)
{
    // std::string orders by bytes, as the registry must.
    std::map<std::string, RegisteredId> by_name;
    for (const Declaration* declaration : declarations) {
        RegisteredId entry = registered(*declaration);
        auto [it, inserted] = by_name.try_emplace(entry.name, entry);
        if (inserted)
            continue;
        RegisteredId& stored = it->second;
        if (stored.keyed != entry.keyed || stored.package != entry.package || stored.version != entry.version)
            return zub_base::Err { fmt::format("conflicting element ID declaration: {} ({}; {})", entry.name,
                                               describe(stored), describe(entry)) };
        auto& locations = stored.locations;
        locations.insert(locations.end(), entry.locations.begin(), entry.locations.end());
        std::stable_sort(locations.begin(), locations.end());
        locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    }
    std::vector<RegisteredId> entries;
    entries.reserve(by_name.size());
    for (auto& [name, entry] : by_name)
        entries.push_back(std::move(entry));
    return entries;
}

std::span<const Declaration* const> declarations()
{
    if (!__start_zub_element_ids || !__stop_zub_element_ids)
        return {};
    return { __start_zub_element_ids, __stop_zub_element_ids };
}

const Registry& registry()
{
    // Leaked: threads that outlive static destruction may still ask.
    static const Registry* const built = new Registry(build_registry(declarations()));
    return *built;
}

} // namespace zub_core::element_id
