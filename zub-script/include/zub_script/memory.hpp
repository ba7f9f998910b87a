#pragma once

// Memory readings for automation: one-shot samples for the memory_usage step
// and the watch that streams samples over a connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include <zub_script/connection.hpp>
#include <zub_script_protocol/memory.hpp>
#include <zub_script_protocol/reply.hpp>

namespace zub_script {

namespace memory {

// The process's physical footprint (resident size when that reads 0); none
// when it cannot be read.
zub_script_protocol::memory::MemorySample reading();

// The reply of a memory_usage step; fails above the limit or without a figure.
zub_script_protocol::Reply sample(std::optional<std::uint64_t> limit);

} // namespace memory

namespace memory_watch {

// 0 (stop) or 100 to 60000 milliseconds.
bool valid_interval(std::uint64_t ms);

// Writes one sample line; false when the write failed.
bool write_sample(Connection& connection);

// One running watch: its first sample is written before start returns, and
// stopping it writes one last sample before its thread ends.
class Watch {
public:
    // None when no thread could be started (no sample is then left behind).
    static std::unique_ptr<Watch> start(std::shared_ptr<Connection> connection, std::uint64_t interval_ms);
    ~Watch(); // stops the thread and waits for it
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    struct Shared;
    explicit Watch(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace memory_watch

} // namespace zub_script
