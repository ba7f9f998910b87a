#pragma once

// A container whose record types live in model stores, with the model
// store's hub and key table bound on this thread for the fixture's life, and
// every change the model store announces recorded.

#include <gtest/gtest.h>

#include <zub_model/change.hpp>
#include <zub_persistence/model_binding.hpp>
#include <zub_reactive/flush.hpp>

#include "records.hpp"
#include "sql_helpers.hpp"

namespace test_support {

// What a test compares of an announced change.
struct Seen {
    std::vector<std::uint64_t> path;
    std::string label;
    zub_model::Op op = zub_model::Op::Set;
    std::optional<std::string> author;
    bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    out << "{";
    for (auto c : s.path)
        out << c << " ";
    return out << s.label << " " << zub_model::op_name(s.op) << " " << s.author.value_or("-") << "}";
}

// A container opened with the model store bound on this thread, which keeps
// every change the model store announces until it is dropped.
struct BoundContainer {
    std::shared_ptr<ChangeHub> previous_hub = thread_change_hub_shared();
    KeyRegistry* previous_keys = key_registry();
    std::optional<ModelContainer> container;
    std::vector<zub_model::Change> changes;
    std::uint64_t sink = 0;

    BoundContainer(std::optional<std::string> file, Schema schema)
    {
        set_thread_change_hub(nullptr);
        bind_model_store();
        auto r = ModelContainer::open_with(file ? Sqlite::file(*file) : Sqlite::in_memory(), std::move(schema), MigrationPlan {});
        EXPECT_TRUE(r.is_ok()) << (r.is_error() ? r.error().display() : "");
        container.emplace(r.release_value());
        sink = zub_model::install_change_sink([this](const zub_model::Change& c) { changes.push_back(c); });
    }
    ~BoundContainer()
    {
        zub_model::remove_change_sink(sink);
        container.reset();
        zub_reactive::flush_sync();
        set_thread_change_hub(previous_hub);
        set_key_registry(previous_keys);
    }
    BoundContainer(const BoundContainer&) = delete;
    BoundContainer& operator=(const BoundContainer&) = delete;
};

struct BoundFixture : BoundContainer {
    explicit BoundFixture(std::optional<std::string> file = std::nullopt)
        : BoundContainer(std::move(file), Schema().with<Track>(model_store<Track>()).with<Cue>(model_store<Cue>()))
    {
    }

    ModelContainer& c() { return *container; }
    zub_model::Store<Track> tracks() { return model_store_of<Track>(c()); }
    zub_model::Store<Cue> cues() { return model_store_of<Cue>(c()); }
    TableHooks tracks_hooks() { return make_hooks<Track>(c().cache<Track>(), std::nullopt); }

    std::vector<Seen> take_seen()
    {
        std::vector<Seen> out;
        for (const auto& c : changes)
            out.push_back(Seen { c.components, c.label, c.op, c.author ? std::optional<std::string>(c.author) : std::nullopt });
        changes.clear();
        return out;
    }

    void exec(std::string_view sql)
    {
        auto loan = c().conn();
        exec_ok(*loan, sql);
    }

    static Track page(std::uint64_t id, std::string title = "t") { return sample_track(id, std::move(title)); }
    static Cue mark(std::uint64_t id, std::string title, std::int64_t place)
    {
        return Cue { id, "https://example.org/b" + std::to_string(id), std::move(title), place, 7 };
    }
    static ValueRow row(const Track& p) { return ValueRow(p.to_row()); }
};

} // namespace test_support
