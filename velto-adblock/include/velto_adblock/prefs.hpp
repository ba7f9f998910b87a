#pragma once

// The user's blocking choices: three text preferences, their value forms,
// the operations that change them and the blocker settings they stand for.
// Main thread only, inside the reactive runtime.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_part_preferences/typed.hpp>

#include <velto_adblock/catalog.hpp>

namespace velto_adblock::prefs {

extern const zub_part_preferences::typed::Pref<std::string> LEVEL;       // "velto.blocking.level"
extern const zub_part_preferences::typed::Pref<std::string> CUSTOM;      // "velto.blocking.custom"
extern const zub_part_preferences::typed::Pref<std::string> SITE_LEVELS; // "velto.blocking.sites"

struct CustomLists {
    std::vector<SourceId> sources;
    bool document_blocking = false;
    bool same_site_blocking = false;
    std::vector<Source> added;

    bool operator==(const CustomLists&) const = default;

    static CustomLists get();
    static CustomLists get_untracked();
    static void save(const CustomLists& record);

    std::string to_json() const;
    // Unreadable text is the empty record.
    static CustomLists parse(std::string_view text);
};

// The level a level text stands for ("custom" with the record's lists and policies).
Level level_from(std::string_view level_text, const CustomLists& record);

Level global_level();
bool list_enabled(const SourceId& id);
std::vector<Source> added_lists();
std::vector<Source> builtin_lists(bool regional);
std::string level_label(std::string_view level_text);
Settings desired_settings();

void set_policy(std::optional<bool> document_blocking, std::optional<bool> same_site_blocking);
void set_list_enabled(const SourceId& id, bool enabled);
void remove_list(const SourceId& id);
void set_site_level(std::string_view address, std::optional<Level> level);
void restore_prefs(const Settings& settings);

// The level that VELTO_BLOCKING asks for: only in fixture mode, and only for
// "off", "light", "strong" or "aggressive".
std::optional<Level> blocking_override(bool fixtures_active, const char* env_value);
// Puts a level in force for this run in place of the stored level text,
// which stays as the user left it; none lifts it.
void set_run_level(std::optional<Level> level);

} // namespace velto_adblock::prefs
