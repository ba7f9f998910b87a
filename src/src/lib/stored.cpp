#include "lib/stored.hpp"

#include <fmt/format.h>

#include <zub_base/log.hpp>
#include <zub_part_preferences/store.hpp>

namespace zubapp::stored {

std::optional<std::string> get(std::string_view key) { return zub_part_preferences::typed::current_store()->get(key); }

void set(std::string_view key, std::string_view text)
{
    if (!zub_part_preferences::typed::current_store()->set(key, text))
        zub_base::log::write(zub_base::log::Level::Warn, "zubapp", fmt::format("{} could not be saved", key));
}

void move_aside(std::string_view key, std::string_view text, std::string_view target)
{
    std::string aside = fmt::format("{}.corrupt", key);
    bool kept = zub_part_preferences::typed::current_store()->set(aside, text);
    zub_base::log::write(zub_base::log::Level::Warn, target,
                         kept ? fmt::format("{} could not be read; it is kept as {}", key, aside)
                              : fmt::format("{} could not be read, nor kept as {}", key, aside));
}

} // namespace zubapp::stored
