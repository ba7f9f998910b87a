#include <zub_part_preferences/store.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/typed.hpp>
#include <zub_reactive/flush.hpp>

#include "turn_save.hpp"

namespace zub_part_preferences::typed {

namespace detail {

namespace {

struct TurnSave {
    std::vector<std::string> keys; // staged on this thread since the last save
    bool scheduled = false;
    bool inside_call = false; // the save runs within save_at_turn_end itself
    std::optional<bool> outcome;
};

thread_local TurnSave t_turn;

void save_now()
{
    TurnSave& turn = t_turn;
    turn.scheduled = false;
    std::vector<std::string> keys = std::move(turn.keys);
    turn.keys.clear();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    FileStore& file = FileStore::native();
    (void)file.save();
    bool all_saved = true;
    for (const auto& key : keys) {
        // Another thread's save may have carried (and failed) this key; ask the file.
        if (file.saved(key))
            continue;
        all_saved = false;
        if (!turn.inside_call)
            note_persistence(key, false);
    }
    if (turn.inside_call)
        turn.outcome = all_saved;
}

} // namespace

bool save_at_turn_end(std::string_view key)
{
    TurnSave& turn = t_turn;
    turn.keys.emplace_back(key);
    if (turn.scheduled)
        return true;
    turn.scheduled = true;
    turn.outcome.reset();
    turn.inside_call = true;
    zub_reactive::at_turn_end([] { save_now(); });
    turn.inside_call = false;
    return turn.outcome.value_or(true);
}

} // namespace detail

std::optional<std::string> NativeStore::get(std::string_view key) { return FileStore::native().get(key); }

bool NativeStore::set(std::string_view key, std::string_view text)
{
    if (!FileStore::native().stage_set(key, text))
        return false;
    return detail::save_at_turn_end(key);
}

bool NativeStore::remove(std::string_view key)
{
    bool existed = FileStore::native().stage_remove(key);
    (void)detail::save_at_turn_end(key);
    return existed;
}

} // namespace zub_part_preferences::typed
