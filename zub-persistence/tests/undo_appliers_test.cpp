#include <gtest/gtest.h>

#include <zub_persistence/worker.hpp>

#include "support/bound_fixture.hpp"

using namespace zub_persistence;
using namespace test_support;
using MOp = zub_model::Op;
using zub_model::COLLECTION_KEY;
using zub_model::field_key;
using zub_model::share_value;

namespace {

struct Appliers : ::testing::Test {
    BoundFixture f;
    zub_model::UndoStack stack = f.c().undo(10);
    std::uint64_t s = f.cues().key();

    void SetUp() override
    {
        for (std::uint64_t id = 1; id <= 3; ++id)
            f.c().insert(BoundFixture::mark(id, "b" + std::to_string(id), static_cast<std::int64_t>(id)));
        ASSERT_TRUE(f.c().save().is_ok());
        end_turn();
        stack.clear();
        f.changes.clear();
    }
    void end_turn() { zub_reactive::flush_sync(); }
    std::string title(std::uint64_t id)
    {
        return f.cues().elem(id).field<&Cue::title>().get_untracked().value_or("<absent>");
    }
    std::vector<std::uint64_t> order() { return f.cues().keys(); }
    // A recorded change as the undo stack would replay it.
    zub_model::Change change(MOp op, std::vector<std::uint64_t> path, const char* label, zub_model::SharedValue prior, zub_model::SharedValue value)
    {
        zub_model::Change c;
        c.components = std::move(path);
        c.label = label;
        c.op = op;
        c.prior = std::move(prior);
        c.value = std::move(value);
        return c;
    }
};

} // namespace

TEST_F(Appliers, UndoingATitleRestoresItAndLeavesAPendingEdit)
{
    f.cues().elem(2).field<&Cue::title>().set("renamed");
    end_turn();
    ASSERT_TRUE(f.c().save().is_ok());
    f.changes.clear();

    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(title(2), "b2");
    EXPECT_EQ(f.take_seen(), (std::vector<Seen> { { { s, 2, field_key("title") }, "title", MOp::Set, std::string("undo") } }));
    EXPECT_EQ(f.c().dirty_state_of(s, 2), (DirtyRow { DirtyRow::Kind::Changed, { "title" } }));
    EXPECT_EQ(stack.pending_count(), 0u) << "the replay records nothing new";

    ASSERT_TRUE(stack.redo());
    EXPECT_EQ(title(2), "renamed");
    EXPECT_EQ(f.take_seen(), (std::vector<Seen> { { { s, 2, field_key("title") }, "title", MOp::Set, std::string("redo") } })) << "the author tells redo apart";
}

TEST_F(Appliers, RefusedApplicationsWriteAndAnnounceNothing)
{
    struct Case {
        const char* why;
        zub_model::Change change;
        bool backwards;
    };
    std::vector<Case> cases = {
        { "a text for an integer field",
          change(MOp::Set, { s, 1, field_key("plays") }, "plays", share_value(std::string("x")), nullptr), true },
        { "a field the type does not have",
          change(MOp::Set, { s, 1, field_key("colour") }, "colour", share_value(std::string("x")), nullptr), true },
        { "a row that is not resident",
          change(MOp::Set, { s, 9, field_key("title") }, "title", share_value(std::string("x")), nullptr), true },
        { "an identifier of another type",
          change(MOp::Set, { s, 1, field_key("id") }, "id", share_value(std::int64_t(5)), nullptr), true },
        { "a record of another type",
          change(MOp::Delete, { s, 7 }, "delete", share_value(BoundFixture::page(7)), share_value(std::size_t(0))),
          true },
        { "a move to the row's own position", change(MOp::Move, { s, 2 }, "move", share_value(std::size_t(1)), nullptr),
          true },
        { "a move past the end", change(MOp::Move, { s, 2 }, "move", share_value(std::size_t(3)), nullptr), true },
        { "a move of a row that is not there",
          change(MOp::Move, { s, 9 }, "move", share_value(std::size_t(0)), nullptr), true },
        { "a position that is not unsigned", change(MOp::Move, { s, 1 }, "move", share_value(2), nullptr), true },
    };
    for (const auto& c : cases) {
        auto version = f.cues().version();
        stack.apply(c.change, c.backwards);
        EXPECT_TRUE(f.changes.empty()) << c.why;
        EXPECT_EQ(f.cues().version(), version) << c.why;
        EXPECT_EQ(order(), (std::vector<std::uint64_t> { 1, 2, 3 })) << c.why;
        EXPECT_EQ(title(1), "b1") << c.why;
        f.changes.clear();
    }
    EXPECT_FALSE(f.c().has_unsaved_edits());
}

TEST_F(Appliers, StructuralUndoKeepsPositions)
{
    struct Case {
        const char* why;
        std::vector<std::uint64_t> before;
        zub_model::Change change;
        bool backwards;
        std::vector<std::uint64_t> after;
        // What the applier's own change carries.
        MOp op;
        const char* label;
        std::size_t prior_position;
        std::optional<std::size_t> value_position;
    };
    auto second = share_value(BoundFixture::mark(2, "b2", 2));
    auto at = [](std::size_t p) { return share_value(p); };
    std::vector<Case> cases = {
        { "undoing the deletion of the middle row puts it back between the others", { 1, 3 }, change(MOp::Delete, { s, 2 }, "delete", second, at(1)), true, { 1, 2, 3 },
            MOp::Insert, "undo", 1, std::nullopt },
        { "redoing an insertion whose position is past the end appends", { 1, 3 }, change(MOp::Insert, { s, 2 }, "create", at(7), second), false, { 1, 3, 2 }, MOp::Insert,
            "undo", 2, std::nullopt },
        { "redoing an insertion without a position appends", { 1, 3 }, change(MOp::Insert, { s, 2 }, "create", nullptr, second), false, { 1, 3, 2 }, MOp::Insert, "undo", 2,
            std::nullopt },
        { "moving the first of three to the end", { 1, 2, 3 }, change(MOp::Move, { s, 1 }, "move", at(2), at(0)), true, { 2, 3, 1 }, MOp::Move, "move", 0, 2 },
        { "moving the last of three to the front", { 1, 2, 3 }, change(MOp::Move, { s, 3 }, "move", at(2), at(0)), false, { 3, 1, 2 }, MOp::Move, "move", 2, 0 },
    };
    zub_model::want_values_standing(true);
    for (const auto& c : cases) {
        f.cues().dispose_contents();
        std::vector<Cue> marks;
        for (auto id : c.before)
            marks.push_back(BoundFixture::mark(id, "b" + std::to_string(id), static_cast<std::int64_t>(id)));
        f.cues().populate(std::move(marks));
        f.changes.clear();

        stack.apply(c.change, c.backwards);
        EXPECT_EQ(order(), c.after) << c.why;
        auto index = f.cues().with_untracked([](const zub_model::Keyed<Cue>& k) { return k.index; });
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(index.at(c.after[i]), i) << c.why << ": the index follows the order";
        ASSERT_EQ(f.changes.size(), 2u) << c.why << ": the element path, then the all-rows path";
        const auto& own = f.changes[0];
        EXPECT_EQ(own.op, c.op) << c.why;
        EXPECT_EQ(std::string(own.label), c.label) << c.why;
        const std::size_t* prior = zub_model::value_as<std::size_t>(own.prior);
        ASSERT_NE(prior, nullptr) << c.why;
        EXPECT_EQ(*prior, c.prior_position) << c.why;
        if (c.value_position) {
            const std::size_t* value = zub_model::value_as<std::size_t>(own.value);
            ASSERT_NE(value, nullptr) << c.why;
            EXPECT_EQ(*value, *c.value_position) << c.why;
        } else {
            const Cue* record = zub_model::value_as<Cue>(own.value);
            ASSERT_NE(record, nullptr) << c.why << ": an insertion carries the record";
            EXPECT_EQ(record->id, 2u) << c.why;
        }
        EXPECT_EQ(f.changes[1].components, (std::vector<std::uint64_t> { s, COLLECTION_KEY })) << c.why;
    }
    zub_model::want_values_standing(false);
}

TEST_F(Appliers, DeletingARowThatIsNotThereStillAnnounces)
{
    auto version = f.cues().version();
    stack.apply(change(MOp::Insert, { s, 9 }, "create", nullptr, nullptr), true);
    EXPECT_EQ(f.cues().version(), version + 1);
    EXPECT_EQ(f.take_seen(), (std::vector<Seen> { { { s, 9 }, "undo", MOp::Delete, std::nullopt }, { { s, COLLECTION_KEY }, "undo", MOp::Delete, std::nullopt } }));
    EXPECT_EQ(order(), (std::vector<std::uint64_t> { 1, 2, 3 }));
}

TEST_F(Appliers, RegisteringAStoreAgainReplacesItsAppliers)
{
    stack.watch(f.cues());
    f.cues().elem(1).field<&Cue::title>().set("x");
    end_turn();
    f.changes.clear();
    ASSERT_TRUE(stack.undo());
    EXPECT_EQ(f.changes.size(), 1u) << "one registration applies the change once";
    EXPECT_EQ(title(1), "b1");
}

TEST(WorkerUndo, UndoAndRedoRoundTripThroughTheFile)
{
    KeyRegistry* previous_keys = key_registry();
    // Nothing is bound by hand on the worker thread: the model stores' factory does it.
    auto w = DatabaseWorker::open([]() -> DbResult<ModelContainer> {
                 return ModelContainer::open_with(
                     Sqlite::in_memory(), Schema().with<Track>(model_store<Track>()).with<Cue>(model_store<Cue>()),
                     MigrationPlan {});
             }).wait();
    ASSERT_TRUE(w.is_ok()) << w.error().display();
    auto& worker = w.value();
    auto file = [&worker] {
        return worker
            .read<std::string>([](ModelContainer& c) -> DbResult<std::string> {
                auto loan = c.conn();
                std::string out;
                for (const auto& row : rows_of(*loan, "SELECT id, title FROM cues ORDER BY id"))
                    out += std::to_string(row[0].int_unchecked()) + "=" + row[1].text_unchecked() + " ";
                return out;
            })
            .wait()
            .value();
    };
    auto status = [&worker] { return worker.undo_status().wait().value(); };
    using Status = std::pair<bool, bool>;

    ASSERT_TRUE(worker.enable_undo(10).wait().is_ok());
    EXPECT_EQ(status(), (Status { false, false }));
    ASSERT_TRUE(worker.write<bool>([](ModelContainer& c) -> DbResult<bool> {
        c.insert(BoundFixture::mark(1, "first", 0));
        c.insert(BoundFixture::mark(2, "second", 1));
        return true;
    }).wait().is_ok());
    ASSERT_TRUE(worker
                    .write<bool>([](ModelContainer& c) -> DbResult<bool> {
                        model_store_of<Cue>(c).elem(1).field<&Cue::title>().set("renamed");
                        return true;
                    })
                    .wait()
                    .is_ok());
    EXPECT_EQ(file(), "1=renamed 2=second ");
    EXPECT_EQ(status(), (Status { true, false }));

    struct Step {
        UndoStep direction;
        bool replayed;
        const char* file;
        Status status;
    };
    // Each write job is one unit; undoing the insertions deletes both rows from the file.
    for (auto step :
         { Step { UndoStep::Undo, true, "1=first 2=second ", { true, true } },
           Step { UndoStep::Undo, true, "", { false, true } }, Step { UndoStep::Undo, false, "", { false, true } },
           Step { UndoStep::Redo, true, "1=first 2=second ", { true, true } },
           Step { UndoStep::Redo, true, "1=renamed 2=second ", { true, false } },
           Step { UndoStep::Redo, false, "1=renamed 2=second ", { true, false } } }) {
        auto r = worker.undo(step.direction).wait();
        ASSERT_TRUE(r.is_ok()) << r.error().display();
        EXPECT_EQ(r.value(), step.replayed) << step.file;
        EXPECT_EQ(file(), step.file);
        EXPECT_EQ(status(), step.status) << step.file;
    }
    ASSERT_TRUE(worker.close_blocking().is_ok());
    set_key_registry(previous_keys);
}
