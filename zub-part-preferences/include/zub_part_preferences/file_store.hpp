#pragma once

// The preferences file: one JSON object of string values. It is read once,
// on first use; changes are staged in memory and made durable by save(),
// which writes a whole new file and renames it over the old one, so a crash
// leaves either the old or the new file. Saving takes an advisory lock on a
// file beside it and merges the staged changes into what is on disk at that
// moment, so processes sharing the file never lose each other's keys. A file
// that does not parse is moved aside with a warning and never overwritten in
// place. Saves run one at a time, in the order they were asked for; a save
// handed to the background runs on the store's own thread, so the caller
// never waits for the disk. Safe to use from any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zub_part_preferences {

class FileStore {
public:
    // None means there is nowhere to keep the file: values live in memory
    // and every save fails.
    explicit FileStore(std::optional<std::filesystem::path> path);
    // Finishes every save handed to the background first.
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // The store in the application's configuration directory
    // ("preferences.json"), shared by the whole process. Its background
    // saves are finished before the process exits.
    static FileStore& native();

    const std::optional<std::filesystem::path>& path() const { return m_path; }

    std::optional<std::string> get(std::string_view key);
    bool contains(std::string_view key);

    // Stage a change that the next save() writes. stage_set refuses a key or
    // value that is not valid UTF-8 (answers false); stage_remove answers
    // whether the key held a value.
    bool stage_set(std::string_view key, std::string_view value);
    bool stage_remove(std::string_view key);
    bool has_staged();

    // Writes the staged changes; answers whether they are durable. On
    // failure the staged changes are dropped and reads return to what is on
    // disk, so get() never reports a value that will not survive. Nothing
    // staged: answers true without touching the disk. Saves handed to the
    // background before it are written first.
    bool save();

    // Hands the staged changes to the store's thread and returns at once.
    // Reads see them meanwhile. Changes handed while a write is on its way
    // go into the next whole file together, never into the one being
    // written. `done` gets the outcome once they are written, on the thread
    // that wrote them (the store's, or a save() that wrote them with its
    // own), or at once when nothing is staged.
    using Done = std::function<void(bool ok)>;
    void save_in_background(Done done = {});

    // Waits until every save handed over so far has been written or failed.
    void wait_for_saves();

    // False when the latest save that carried a change of this key failed,
    // whoever called it; a caller that staged the key learns its fate here.
    bool saved(std::string_view key);

private:
    using Map = std::map<std::string, std::string, std::less<>>;
    using Changes = std::map<std::string, std::optional<std::string>, std::less<>>; // none: removal

    // Changes handed over together, waiting for their write.
    struct Batch {
        Changes changes;
        Done done;
        std::shared_ptr<std::optional<bool>> outcome; // set when written, for a caller waiting on it
    };

    void load_locked();
    enum class Locking { Take, Held }; // whether the caller holds the file lock
    std::optional<Map> read_disk_locked(Locking locking);
    struct Written {
        bool ok = false;
        std::optional<Map> disk; // the file as read before writing, when it could be read
    };
    Written write_merged(const Changes& changes);
    void hand_over_locked(Done done, std::shared_ptr<std::optional<bool>> outcome);
    void write_queue(std::unique_lock<std::mutex>& guard);
    void writer_loop();

    std::optional<std::filesystem::path> m_path;
    std::mutex m_mutex;
    bool m_loaded = false;
    Map m_disk; // what the file held when last read or written
    Map m_view; // m_disk with the staged changes applied
    Changes m_staged;
    std::map<std::string, bool, std::less<>> m_outcomes;

    std::deque<Batch> m_queue; // handed over, not yet being written
    bool m_writing = false; // a write is on its way, with m_mutex released
    bool m_stopping = false;
    std::condition_variable m_changed; // the queue or m_writing changed
    std::thread m_writer; // started by the first background save
};

} // namespace zub_part_preferences
