#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <zub_async/task.hpp>
#include <zub_base/files.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_base/testing/testdata.hpp>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/update.hpp>

namespace velto_adblock::testing {

// A folder of its own for each test, removed afterwards.
using zub_base::testing::TempDir;

inline void write_text(const std::filesystem::path& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::filesystem::path& path)
{
    auto r = zub_base::read_file(path);
    return r && r.value() ? *r.value() : std::string();
}

// Stores a list as a download would: its file and a state with its hash.
inline void store_list(const std::filesystem::path& dir, ListStates& states, const SourceId& id, std::string_view text)
{
    write_text(list_path(dir, id), text);
    ListState s;
    s.content_hash = content_hash(text);
    s.bytes = text.size();
    states[id] = s;
}

template <class T>
T run(zub_async::Task<T> task)
{
    return zub_async::block_on(task);
}

// The contents of a file of the shared conformance data, when it is there.
inline std::optional<std::string> testdata_file(const std::string& name)
{
    auto path = zub_base::testing::testdata_file(name);
    if (!path)
        return std::nullopt;
    auto r = zub_base::read_file(*path);
    if (!r || !r.value())
        return std::nullopt;
    return *r.value();
}

class FixedClock final : public Clock {
public:
    explicit FixedClock(std::uint64_t secs) : m_secs(secs) {}
    std::chrono::system_clock::time_point now() const override
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(m_secs.load())));
    }
    void set(std::uint64_t secs) { m_secs = secs; }

private:
    std::atomic<std::uint64_t> m_secs;
};

} // namespace velto_adblock::testing
