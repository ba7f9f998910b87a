#include <zub_part_preferences/preferences.hpp>

#include <zub_part_preferences/file_store.hpp>

namespace zub_part_preferences {

std::optional<std::string> get(std::string_view key) { return FileStore::native().get(key); }

bool set(std::string_view key, std::string_view text)
{
    auto& store = FileStore::native();
    if (!store.stage_set(key, text))
        return false;
    return store.save();
}

bool remove(std::string_view key)
{
    auto& store = FileStore::native();
    bool existed = store.stage_remove(key);
    (void)store.save();
    return existed;
}

bool contains(std::string_view key) { return FileStore::native().contains(key); }

} // namespace zub_part_preferences
