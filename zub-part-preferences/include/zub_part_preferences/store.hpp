#pragma once

// Where typed preferences are kept. The native store is the preferences file
// of the configuration directory; a memory store keeps values for the life of
// the process. Each thread may install a store of its own (tests do); without
// one, typed preferences use the native store.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zub_part_preferences::typed {

class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<std::string> get(std::string_view key) = 0;
    // True when the value was written and made durable.
    virtual bool set(std::string_view key, std::string_view text) = 0;
    // True when a value was present before.
    virtual bool remove(std::string_view key) = 0;
};

// The preferences file. Writes made during a reactive turn are saved once,
// together, when the turn ends; a write there answers true, and a save that
// then fails lists every key it carried in persistence_failures. Outside a
// turn a write is saved before it returns and answers the outcome.
class NativeStore final : public Store {
public:
    std::optional<std::string> get(std::string_view key) override;
    bool set(std::string_view key, std::string_view text) override;
    bool remove(std::string_view key) override;
};

class MemoryStore final : public Store {
public:
    std::optional<std::string> get(std::string_view key) override;
    bool set(std::string_view key, std::string_view text) override;
    bool remove(std::string_view key) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_values;
};

// Installs `store` for this thread (none: back to the native store) and
// answers the previous one. The thread's preference signals are forgotten,
// so the next `signal` reads from the new store; signals made before keep
// writing to the store they were read from.
std::shared_ptr<Store> install_store(std::shared_ptr<Store> store);

// The store typed preferences use on this thread now.
std::shared_ptr<Store> current_store();

} // namespace zub_part_preferences::typed
