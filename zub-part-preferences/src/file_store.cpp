#include <zub_part_preferences/file_store.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>
#include <zub_process/storage.hpp>

namespace zub_part_preferences {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TARGET = "zub_part_preferences";

// Holds an exclusive advisory lock on "<file>.lock" while it lives. The
// kernel drops the lock when the process dies, so a crash never leaves the
// store locked.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
    {
        fs::path lock_path = file;
        lock_path += ".lock";
        m_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            ZUB_WARN(TARGET, "zub-part-preferences: could not open {}: {}", lock_path.string(), std::strerror(errno));
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            ZUB_WARN(TARGET, "zub-part-preferences: could not lock {}: {}", lock_path.string(), std::strerror(errno));
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// What reading the file found besides its values: why it is not a JSON
// object at all, or the keys whose values are not text.
struct Damage {
    std::optional<std::string> whole;
    std::vector<std::string> wrong_type;
};

template <class Map>
Damage parse(const std::string& bytes, Map& out)
{
    auto json = nlohmann::json::parse(bytes, nullptr, /* allow_exceptions */ false);
    if (json.is_discarded())
        return { "not valid JSON", {} };
    if (!json.is_object())
        return { "not a JSON object", {} };
    Damage damage;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string())
            out.emplace(key, value.template get<std::string>());
        else
            damage.wrong_type.push_back(key);
    }
    return damage;
}

template <class Map>
std::string serialise(const Map& values)
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : values)
        json[key] = value;
    return json.dump(2) + "\n";
}

} // namespace

FileStore::FileStore(std::optional<fs::path> path) : m_path(std::move(path)) {}

FileStore::~FileStore()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

namespace {

FileStore* g_native = nullptr;

// The last change of a session must be on disk when the process ends.
extern "C" void finish_native_saves() { g_native->wait_for_saves(); }

} // namespace

FileStore& FileStore::native()
{
    // Leaked: other threads may still save while static objects are destroyed.
    static auto* store = [] {
        auto dir = zub_process::storage::config_dir();
        g_native = new FileStore(dir ? std::optional<fs::path>(*dir / "preferences.json") : std::nullopt);
        std::atexit(finish_native_saves);
        return g_native;
    }();
    return *store;
}

// Reads and parses the file. A missing file is an empty store; a damaged one
// is moved aside, under the file lock so that a good file another process
// has just renamed into place is never mistaken for it. When saving, a file
// that could not be read or moved aside refuses the save, so no file is
// ever replaced unread.
std::optional<FileStore::Map> FileStore::read_disk_locked(Locking locking)
{
    if (!m_path)
        return std::nullopt;
    auto bytes = zub_base::read_file(*m_path);
    if (bytes.is_error()) {
        ZUB_WARN(TARGET, "zub-part-preferences: {}", bytes.error().message());
        return std::nullopt;
    }
    Map values;
    if (!bytes.value())
        return values;
    auto damage = parse(*bytes.value(), values);
    if (!damage.whole && damage.wrong_type.empty())
        return values;
    if (locking == Locking::Take) {
        FileLock lock(*m_path);
        if (!lock.held())
            return damage.whole ? Map {} : values;
        return read_disk_locked(Locking::Held);
    }
    if (damage.whole) {
        if (!zub_base::move_aside_corrupt(*m_path, TARGET, *damage.whole))
            return std::nullopt;
        return Map {};
    }
    // A value that is not text costs only itself: the file as it was goes
    // aside, and the rest of it stands.
    std::string keys;
    for (const auto& key : damage.wrong_type)
        keys += (keys.empty() ? "\"" : ", \"") + key + "\"";
    for (const auto& key : damage.wrong_type)
        ZUB_WARN(TARGET, "zub-part-preferences: the value of \"{}\" in {} is not text; it is set aside", key,
                 m_path->string());
    if (!zub_base::move_aside_corrupt(*m_path, TARGET, "the values of " + keys + " are not text"))
        return std::nullopt;
    if (auto written = zub_base::write_file_atomically(*m_path, serialise(values), zub_base::FileMode::Private);
        written.is_error())
        ZUB_WARN(TARGET, "zub-part-preferences: {}", written.error().message());
    return values;
}

void FileStore::load_locked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_path)
        zub_base::remove_stale_temporaries(*m_path);
    // Unreadable: start empty; the next save reads again and refuses if it must.
    if (auto values = read_disk_locked(Locking::Take))
        m_disk = std::move(*values);
    m_view = m_disk;
}

std::optional<std::string> FileStore::get(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    load_locked();
    auto it = m_view.find(key);
    if (it == m_view.end())
        return std::nullopt;
    return it->second;
}

bool FileStore::contains(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    load_locked();
    return m_view.find(key) != m_view.end();
}

bool FileStore::stage_set(std::string_view key, std::string_view value)
{
    // JSON holds Unicode text only; other bytes are refused, never mangled.
    if (!zub_base::utf8::is_valid(key) || !zub_base::utf8::is_valid(value))
        return false;
    std::lock_guard guard(m_mutex);
    load_locked();
    m_view.insert_or_assign(std::string(key), std::string(value));
    m_staged.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool FileStore::stage_remove(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    load_locked();
    auto it = m_view.find(key);
    bool existed = it != m_view.end();
    if (existed)
        m_view.erase(it);
    // Staged even when absent here: another process may have written the key.
    m_staged.insert_or_assign(std::string(key), std::nullopt);
    return existed;
}

bool FileStore::has_staged()
{
    std::lock_guard guard(m_mutex);
    return !m_staged.empty();
}

bool FileStore::save()
{
    std::unique_lock guard(m_mutex);
    load_locked();
    if (m_staged.empty())
        return true;
    auto outcome = std::make_shared<std::optional<bool>>();
    hand_over_locked({}, outcome);
    // Whoever finds no write on its way writes the queue, so a save waits
    // only for those handed over before it.
    while (!*outcome) {
        if (!m_writing)
            write_queue(guard);
        else
            m_changed.wait(guard);
    }
    return **outcome;
}

void FileStore::save_in_background(Done done)
{
    std::unique_lock guard(m_mutex);
    load_locked();
    if (m_staged.empty()) {
        guard.unlock();
        if (done)
            done(true);
        return;
    }
    hand_over_locked(std::move(done), nullptr);
    if (!m_writer.joinable())
        m_writer = std::thread([this] { writer_loop(); });
}

void FileStore::wait_for_saves()
{
    std::unique_lock guard(m_mutex);
    while (!m_queue.empty() || m_writing) {
        if (!m_writing)
            write_queue(guard);
        else
            m_changed.wait(guard);
    }
}

void FileStore::hand_over_locked(Done done, std::shared_ptr<std::optional<bool>> outcome)
{
    m_queue.push_back(Batch { std::move(m_staged), std::move(done), std::move(outcome) });
    m_staged.clear();
    m_changed.notify_all();
}

namespace {

template <class Map, class Changes>
void apply_changes(Map& values, const Changes& changes)
{
    for (const auto& [key, value] : changes) {
        if (value)
            values.insert_or_assign(key, *value);
        else if (auto it = values.find(key); it != values.end())
            values.erase(it);
    }
}

} // namespace

// Writes everything queued as one whole file, with the mutex released while
// the disk works. Called with the mutex held and no write on its way.
void FileStore::write_queue(std::unique_lock<std::mutex>& guard)
{
    std::deque<Batch> batches = std::move(m_queue);
    m_queue.clear();
    Changes changes;
    for (const auto& batch : batches)
        for (const auto& [key, value] : batch.changes)
            changes.insert_or_assign(key, value);
    m_writing = true;
    guard.unlock();
    Written written = write_merged(changes);
    guard.lock();
    m_writing = false;
    if (written.disk)
        m_disk = std::move(*written.disk); // what other processes wrote is seen from here on
    for (const auto& [key, value] : changes)
        m_outcomes.insert_or_assign(key, written.ok);
    // A failed write leaves reads on what is on disk, plus what is still to come.
    m_view = m_disk;
    for (const auto& batch : m_queue)
        apply_changes(m_view, batch.changes);
    apply_changes(m_view, m_staged);
    for (auto& batch : batches)
        if (batch.outcome)
            *batch.outcome = written.ok;
    m_changed.notify_all();
    guard.unlock();
    for (auto& batch : batches)
        if (batch.done)
            batch.done(written.ok);
    guard.lock();
}

void FileStore::writer_loop()
{
    std::unique_lock guard(m_mutex);
    for (;;) {
        m_changed.wait(guard, [this] { return m_stopping || (!m_queue.empty() && !m_writing); });
        if (!m_queue.empty() && !m_writing)
            write_queue(guard);
        else if (m_stopping && m_queue.empty())
            return;
    }
}

bool FileStore::saved(std::string_view key)
{
    std::lock_guard guard(m_mutex);
    auto it = m_outcomes.find(key);
    return it == m_outcomes.end() || it->second;
}

FileStore::Written FileStore::write_merged(const Changes& changes)
{
    if (!m_path) {
        ZUB_WARN(TARGET, "zub-part-preferences: there is no configuration directory to keep preferences in");
        return {};
    }
    // What the user visited and chose is theirs alone: folders 0700, the file 0600.
    if (auto made = zub_base::create_private_directories(m_path->parent_path()); made.is_error()) {
        ZUB_WARN(TARGET, "zub-part-preferences: {}", made.error().message());
        return {};
    }

    // Read-modify-write under the lock, merging into what is on disk now.
    FileLock lock(*m_path);
    if (!lock.held())
        return {};
    auto disk = read_disk_locked(Locking::Held);
    if (!disk)
        return {};
    Map merged = *disk;
    apply_changes(merged, changes);
    auto written = zub_base::write_file_atomically(*m_path, serialise(merged), zub_base::FileMode::Private);
    if (written.is_error()) {
        ZUB_WARN(TARGET, "zub-part-preferences: {}", written.error().message());
        return { false, std::move(disk) };
    }
    return { true, std::move(merged) };
}

} // namespace zub_part_preferences
