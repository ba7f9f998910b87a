#pragma once

// The preferences file: one JSON object of string values. It is read once,
// on first use; changes are staged in memory and made durable by save(),
// which writes a whole new file and renames it over the old one, so a crash
// leaves either the old or the new file. Saving takes an advisory lock on a
// file beside it and merges the staged changes into what is on disk at that
// moment, so processes sharing the file never lose each other's keys. A file
// that does not parse is moved aside with a warning and never overwritten in
// place. Safe to use from any thread.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zub_part_preferences {

class FileStore {
public:
    // None means there is nowhere to keep the file: values live in memory
    // and every save fails.
    explicit FileStore(std::optional<std::filesystem::path> path);
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    // The store in the application's configuration directory
    // ("preferences.json"), shared by the whole process.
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
    // staged: answers true without touching the disk.
    bool save();

    // False when the latest save that carried a change of this key failed,
    // whoever called it; a caller that staged the key learns its fate here.
    bool saved(std::string_view key);

private:
    using Map = std::map<std::string, std::string, std::less<>>;

    void load_locked();
    enum class Locking { Take, Held }; // whether the caller holds the file lock
    std::optional<Map> read_disk_locked(Locking locking);
    bool save_locked();

    std::optional<std::filesystem::path> m_path;
    std::mutex m_mutex;
    bool m_loaded = false;
    Map m_disk; // what the file held when last read or written
    Map m_view; // m_disk with the staged changes applied
    std::map<std::string, std::optional<std::string>, std::less<>> m_staged; // none: removal
    std::map<std::string, bool, std::less<>> m_outcomes;
};

} // namespace zub_part_preferences
