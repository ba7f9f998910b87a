#include "lib/stored.hpp"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include <zub_base/log.hpp>
#include <zub_part_preferences/file_store.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/runtime.hpp>

namespace zubapp::stored {

namespace {

using zub_part_preferences::FileStore;
using zub_part_preferences::typed::Store;

constexpr std::string_view TARGET = "zubapp";
constexpr std::string_view SESSION_FILE = "session.json";

FileStore* g_session_file = nullptr;

// The last change of a session must be on disk when the process ends.
extern "C" void finish_session_saves() { g_session_file->wait_for_saves(); }

FileStore& session_file()
{
    // Leaked: its thread may still save while static objects are destroyed.
    static auto* file = [] {
        auto dir = zub_process::storage::data_dir();
        g_session_file = new FileStore(dir ? std::optional<std::filesystem::path>(*dir / SESSION_FILE) : std::nullopt);
        std::atexit(finish_session_saves);
        return g_session_file;
    }();
    return *file;
}

void report(bool ok)
{
    if (!ok)
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, "the session could not be saved");
}

thread_local bool t_save_scheduled = false;

// The changes of one turn are saved once, when it ends: from the main loop
// on the store's own thread, so that no frame waits for the disk.
void save_when_the_turn_ends()
{
    if (std::exchange(t_save_scheduled, true))
        return;
    zub_reactive::at_turn_end([] {
        t_save_scheduled = false;
        if (zub_reactive::has_main_poster())
            session_file().save_in_background(report);
        else
            report(session_file().save());
    });
}

class SessionFile final : public Store {
public:
    std::optional<std::string> get(std::string_view key) override { return session_file().get(key); }
    bool set(std::string_view key, std::string_view text) override
    {
        if (!session_file().stage_set(key, text))
            return false;
        save_when_the_turn_ends();
        return true;
    }
    bool remove(std::string_view key) override
    {
        bool existed = session_file().stage_remove(key);
        save_when_the_turn_ends();
        return existed;
    }
    // Written and synced before it answers.
    bool set_now(std::string_view key, std::string_view text)
    {
        return session_file().stage_set(key, text) && session_file().save();
    }
};

thread_local std::shared_ptr<Store> t_session_store;

zub_part_preferences::typed::Store& preferences() { return *zub_part_preferences::typed::current_store(); }

} // namespace

std::optional<std::string> get(std::string_view key) { return preferences().get(key); }

void set(std::string_view key, std::string_view text)
{
    if (!preferences().set(key, text))
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("{} could not be saved", key));
}

bool remove(std::string_view key) { return preferences().remove(key); }

namespace {

void keep_aside(Store& store, std::string_view key, std::string_view text, std::string_view target)
{
    std::string aside = fmt::format("{}.corrupt", key);
    bool kept = store.set(aside, text);
    zub_base::log::write(zub_base::log::Level::Warn, target,
                         kept ? fmt::format("{} could not be read; it is kept as {}", key, aside)
                              : fmt::format("{} could not be read, nor kept as {}", key, aside));
}

} // namespace

void move_aside(std::string_view key, std::string_view text, std::string_view target)
{
    keep_aside(preferences(), key, text, target);
}

std::shared_ptr<Store> session_store()
{
    if (t_session_store)
        return t_session_store;
    static auto* file = new std::shared_ptr<Store>(std::make_shared<SessionFile>());
    return *file;
}

std::shared_ptr<Store> install_session_store(std::shared_ptr<Store> store)
{
    return std::exchange(t_session_store, std::move(store));
}

std::optional<std::string> session(std::string_view key)
{
    auto store = session_store();
    if (auto text = store->get(key))
        return text;
    auto old = get(key);
    if (!old)
        return std::nullopt;
    // The preferences let go of it only once the session's own file holds it.
    auto* file = dynamic_cast<SessionFile*>(store.get());
    bool moved = file ? file->set_now(key, *old) : store->set(key, *old);
    if (moved)
        remove(key);
    else
        zub_base::log::write(zub_base::log::Level::Warn, TARGET,
                             fmt::format("{} could not be moved out of the preferences; it stays there", key));
    return old;
}

void set_session(std::string_view key, std::string_view text)
{
    if (!session_store()->set(key, text))
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("{} could not be saved", key));
}

void wait_for_session_saves() { session_file().wait_for_saves(); }

void move_session_aside(std::string_view key, std::string_view text, std::string_view target)
{
    keep_aside(*session_store(), key, text, target);
}

} // namespace zubapp::stored
