#include <zub_part_preferences/store.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/typed.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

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

// The keys this thread's save carried that the file says failed.
std::vector<std::string> refused(const std::vector<std::string>& keys)
{
    std::vector<std::string> out;
    for (const auto& key : keys)
        // Another thread's save may have carried (and failed) this key; ask the file.
        if (!FileStore::native().saved(key))
            out.push_back(key);
    return out;
}

void save_now()
{
    TurnSave& turn = t_turn;
    turn.scheduled = false;
    std::vector<std::string> keys = std::move(turn.keys);
    turn.keys.clear();
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    FileStore& file = FileStore::native();
    // At the end of a turn of the main loop the file is written on the
    // store's thread, so the frame that shows the change waits for no disk;
    // a refusal comes back to the main thread as it would have here.
    if (!turn.inside_call && zub_reactive::has_main_poster()) {
        file.save_in_background([keys = std::move(keys)](bool) {
            auto failed = refused(keys);
            if (failed.empty())
                return;
            zub_reactive::on_main([failed = std::move(failed)] {
                for (const auto& key : refused(failed))
                    note_persistence(key, false);
            });
        });
        return;
    }
    (void)file.save();
    auto failed = refused(keys);
    if (turn.inside_call)
        turn.outcome = failed.empty();
    else
        for (const auto& key : failed)
            note_persistence(key, false);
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
