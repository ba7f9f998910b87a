#include <gtest/gtest.h>

#include <zub_persistence/live_query.hpp>

#include "container_inner.hpp"
#include "support/relation_fixture.hpp"

namespace {

using namespace zub_persistence;
using namespace test_support;
using Ids = std::vector<std::uint64_t>;

// ---- the registry ----

TEST(RelationRegistry, SingularOfPluralNouns)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        { "categories", "category" },
        { "classes", "class" },
        { "boxes", "box" },
        { "quizzes", "quizz" },
        { "matches", "match" },
        { "dishes", "dish" },
        { "cues", "cue" },
        { "ies", "y" },
        { "bus", "bu" },
        { "is", "i" },
        { "s", "" },
        { "", "" },
        { "sheep", "sheep" },
    };
    for (auto [plural, one] : cases)
        EXPECT_EQ(singular(plural), one) << plural;
}

TEST(RelationRegistry, LooksRelationsUpByStoreAndName)
{
    RelationFixture f(RelationOptions { .reverse = false });
    auto items = find_relation(f.folder_store(), "items");
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->to_one);
    auto tags = find_relation(f.item_store(), "tags");
    ASSERT_TRUE(tags && tags->join);
    EXPECT_TRUE(tags->from_source);
    // The child side is reached through the record's own field, and a join
    // without a reverse name has no destination side.
    EXPECT_FALSE(find_relation(f.item_store(), "folder"));
    EXPECT_FALSE(find_relation(f.tag_store(), "items"));
    EXPECT_FALSE(find_relation(f.folder_store(), "nothing"));
    {
        auto found = container_for_store(f.tag_store());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->weak().lock(), f.c().weak().lock());
    }
    // The join-row store is a table of the container too.
    EXPECT_TRUE(container_for_store(f.join().join_store()));

    const std::uint64_t store = f.folder_store();
    f.container.reset();
    EXPECT_FALSE(find_relation(store, "items")) << "a dropped container is skipped";
    EXPECT_FALSE(container_for_store(store));
}

TEST(RelationRegistry, AToOneNameWinsOverAJoinNameOfTheSameStore)
{
    set_thread_change_hub(nullptr);
    bind_model_store();
    {
        auto r = ModelContainer::open_with(Sqlite::in_memory(),
            relation_schema(RelationOptions {}).join<Folder, Tag>(JoinSpec { "folder_tags", "items", std::nullopt }, join_row_store()), MigrationPlan {});
        ASSERT_TRUE(r.is_ok()) << r.error().display();
        ModelContainer c = r.release_value();
        auto wired = find_relation(c.cache<Folder>()->number(), "items");
        ASSERT_TRUE(wired);
        EXPECT_TRUE(wired->to_one);
        EXPECT_EQ(c.join_relations().size(), 2u);
        EXPECT_EQ(c.join_relations()[1]->names().source_column, "folder_id") << "named after the singular of the table";
    }
    set_thread_change_hub(nullptr);
}

TEST(RelationRegistry, TheQueryCompilerSeesEveryRelation)
{
    RelationFixture f;
    SqlSnapshot s = f.c().sql_snapshot();
    ASSERT_EQ(s.rels.size(), 1u);
    EXPECT_EQ(s.rels[0].parent_table, "folders");
    EXPECT_EQ(s.rels[0].fk_column, "folder_id");
    EXPECT_EQ(s.rels[0].child_name, "folder");
    ASSERT_EQ(s.joins.size(), 1u);
    EXPECT_EQ(s.joins[0].source_column, "item_id");
    EXPECT_EQ(s.joins[0].dest_column, "tag_id");
    EXPECT_EQ(s.joins[0].reverse_name, std::optional<std::string>("items"));
    EXPECT_EQ(f.c().relation_names().to_one.at(0).order_column, std::optional<std::string>("rank"));
    // The foreign key is declared on the child's table.
    Value fk = f.scalar_of("SELECT \"table\" || '.' || \"to\" || ' ' || on_delete FROM pragma_foreign_key_list('items')");
    EXPECT_EQ(fk, Value::text("folders.id CASCADE"));
}

TEST(RelationRegistry, BadDeclarationsFailTheOpen)
{
    set_thread_change_hub(nullptr);
    bind_model_store();
    ToOneSpec<Item> wrong { "items", "no_such_field", DeleteRule::SetNull, [](const Item&) { return std::optional<std::uint64_t>(); }, [](Item&, std::optional<std::uint64_t>) {} };
    auto r = ModelContainer::open_with(Sqlite::in_memory(),
        Schema().with<Folder>(model_store<Folder>()).with<Item>(model_store<Item>()).to_one<Folder, Item>(std::move(wrong)), MigrationPlan {});
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, DbErrorKind::Schema);
    EXPECT_EQ(r.error().message, "`items` has no field `no_such_field` to hold the key of `folders`");
    set_thread_change_hub(nullptr);
}

// ---- to-one relations ----

TEST(ToOneRelations, ChildrenCombineTheFileWithUnsavedEdits)
{
    RelationFixture f;
    f.folder(1);
    f.folder(2);
    f.item(10, 1, 1.0);
    f.item(11, 1, 3.0);
    f.item(12, 2, 1.0);
    f.save();
    f.evict_all();
    EXPECT_EQ(f.to_one().children_of(1), (Ids { 10, 11 }));

    // A new child, a moved child and a deleted one, none saved yet.
    f.item(13, 1, 2.5);
    ASSERT_TRUE(f.c().fault_into(f.item_store(), { 12 }).is_ok());
    f.set_folder(12, 1);
    ASSERT_TRUE(f.c().fault_into(f.item_store(), { 11 }).is_ok());
    ASSERT_TRUE(f.c().remove<Item>(11).is_ok());
    EXPECT_EQ(f.to_one().children_of(1), (Ids { 10, 12, 13 })) << "12 has order 1, 13 order 2.5";
    EXPECT_EQ(f.to_one().children_of(2), Ids {});
    EXPECT_EQ(f.to_one().parent_of(12), std::optional<std::uint64_t>(1));
    f.save();
    // What memory said is what the file now says.
    f.to_one().invalidate_all();
    f.evict_all();
    EXPECT_EQ(f.to_one().children_of(1), (Ids { 10, 12, 13 }));
    EXPECT_EQ(f.to_one().read_order(13), 2.5);
}

TEST(ToOneRelations, InsertionOrderOfNewChildren)
{
    RelationFixture ordered;
    ordered.folder(1);
    ordered.item(10, 1, 1.0);
    ordered.item(11, 1, 5.0);
    ordered.save();
    ordered.evict_all();
    ASSERT_TRUE(ordered.c().fault_into(ordered.item_store(), { 11 }).is_ok());
    ordered.item(12, 1, 2.5);
    // 10 is not resident and counts as order 0; 12 goes before 11 (5.0).
    EXPECT_EQ(ordered.to_one().children_of(1), (Ids { 10, 12, 11 }));
    ordered.item(13, 1, 5.0);
    EXPECT_EQ(ordered.to_one().children_of(1), (Ids { 10, 12, 11, 13 })) << "equal orders keep the newcomer last";

    RelationFixture unordered(RelationOptions { .ordered = false });
    unordered.folder(1);
    unordered.item(10, 1);
    unordered.item(30, 1);
    unordered.save();
    unordered.item(20, 1);
    EXPECT_EQ(unordered.to_one().children_of(1), (Ids { 10, 20, 30 }));
    EXPECT_EQ(unordered.to_one().read_order(99), 0.0);
}

TEST(ToOneRelations, PendingDeletionsAreNotListed)
{
    RelationFixture f(RelationOptions { .folder_rule = DeleteRule::SetNull });
    f.folder(1);
    f.item(10, 1);
    f.item(11, 1);
    f.save();
    ASSERT_TRUE(f.c().remove<Item>(10).is_ok());
    EXPECT_EQ(f.to_one().children_of(1), (Ids { 11 }));
    f.save();
    // Capture keeps the fast path off, so the parent's deletion nulls the
    // child in memory before the save.
    f.c().set_live(false);
    ASSERT_TRUE(f.c().remove<Folder>(1).is_ok());
    EXPECT_EQ(f.to_one().children_of(1), Ids {});
    f.c().set_live(true);
}

TEST(ToOneRelations, ChangesWakeTheParentsReaders)
{
    RelationFixture f;
    f.folder(1);
    f.folder(2);
    f.item(10, 1);
    f.save();
    (void)f.to_one().children_of(1);
    f.changes.clear();
    f.set_folder(10, 2);
    EXPECT_EQ(f.wakes(f.folder_store(), 1, "items"), 1);
    EXPECT_EQ(f.wakes(f.folder_store(), 2, "items"), 1);
    EXPECT_EQ(f.to_one().children_of(2), (Ids { 10 }));
    f.changes.clear();
    f.set_folder(10, 2);
    EXPECT_EQ(f.wakes(f.folder_store(), 2, "items"), 1) << "the same parent again is announced once";
    f.changes.clear();
    f.item(11, 1);
    EXPECT_EQ(f.wakes(f.folder_store(), 1, "items"), 1);
    f.changes.clear();
    f.items().elem(11).field<&Item::rank>().set(9.0);
    EXPECT_EQ(f.wakes(f.folder_store(), 1, "items"), 1) << "reordering";
    f.changes.clear();
    f.items().elem(11).field<&Item::title>().set("x");
    EXPECT_EQ(f.wakes(f.folder_store(), 1, "items"), 0) << "other fields do not touch the relation";

    // A reader registered through the accessor is woken by the announcement.
    int runs = 0;
    zub_reactive::Scope scope = zub_reactive::Scope::detached();
    scope.enter([&] {
        zub_reactive::Effect::create([&] {
            (void)related_keys(f.folder_store(), 1, "items");
            ++runs;
        });
    });
    zub_reactive::flush_sync();
    const int before = runs;
    f.set_folder(11, 2);
    zub_reactive::flush_sync();
    EXPECT_GT(runs, before);
    scope.dispose();
}

TEST(ToOneRelations, DeleteRules)
{
    // Cascade without capture: unsaved children go in memory, stored ones
    // are left to the file's ON DELETE action.
    {
        RelationFixture f;
        f.folder(1);
        f.item(10, 1);
        f.save();
        f.item(11, 1);
        ASSERT_TRUE(f.c().remove<Folder>(1).is_ok());
        EXPECT_EQ(f.c().dirty_state_of(f.item_store(), 11)->kind, DirtyRow::Kind::Deleted);
        EXPECT_FALSE(f.c().dirty_state_of(f.item_store(), 10));
        f.save();
        EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM items"), Value::integer(0));
        EXPECT_FALSE(f.items().elem(10).field<&Item::title>().get_untracked()) << "the cascaded table was refreshed";
    }
    // SetNull with capture on (no fast path): every child is nulled in memory.
    {
        RelationFixture f(RelationOptions { .folder_rule = DeleteRule::SetNull });
        f.folder(1);
        f.item(10, 1);
        f.save();
        f.evict_all();
        zub_model::want_values_standing(true);
        ASSERT_TRUE(f.c().remove<Folder>(1).is_ok());
        zub_model::want_values_standing(false);
        EXPECT_EQ(f.items().elem(10).field<&Item::folder>().get_untracked(), std::optional<std::uint64_t>(0));
        f.save();
        EXPECT_EQ(f.scalar_of("SELECT folder_id IS NULL FROM items WHERE id = 10"), Value::integer(1));
    }
    // Deny: refused by the guard; a deletion that bypasses it is reported.
    {
        RelationFixture f(RelationOptions { .folder_rule = DeleteRule::Deny });
        f.folder(1);
        f.folder(2);
        f.item(10, 1);
        f.save();
        EXPECT_TRUE(f.c().remove<Folder>(2).is_ok()) << "no child, no refusal";
        auto r = f.c().remove<Folder>(1);
        ASSERT_TRUE(r.is_error());
        EXPECT_EQ(r.error().kind, DbErrorKind::Deny);
        EXPECT_EQ(r.error().message, "`folders` row still referenced by 1 `folder` row(s) through `items` \u2014 delete or reparent them first");
        f.c().cache<Folder>()->remove(1, "delete");
        EXPECT_EQ(f.c().error_text(),
            std::optional<std::string>("deny: `items` was deleted while `folder` rows still reference it \u2014 use ModelContainer::delete for deny relations"));
        EXPECT_EQ(f.items().elem(10).field<&Item::folder>().get_untracked(), std::optional<std::uint64_t>(1));
    }
}

TEST(ToOneRelations, UndoingAParentsDeletionPutsItsChildrenBack)
{
    struct Case {
        const char* why;
        DeleteRule rule;
        bool saved_between; // the deletion reached the file before the undo
    };
    for (const auto& c : { Case { "set-null, undone before saving", DeleteRule::SetNull, false }, Case { "set-null, undone after saving", DeleteRule::SetNull, true },
             Case { "cascade, undone before saving", DeleteRule::Cascade, false }, Case { "cascade, undone after saving", DeleteRule::Cascade, true } }) {
        RelationFixture f(RelationOptions { .folder_rule = c.rule });
        f.folder(1);
        f.folder(2);
        f.item(10, 1, 1.0);
        f.item(11, 1, 2.0);
        f.item(12, 2, 1.0);
        f.save();
        // The children are read from the file by the deletion itself.
        f.evict_all();
        zub_model::UndoStack stack = f.c().undo(10);
        zub_reactive::flush_sync();

        ASSERT_TRUE(f.c().remove<Folder>(1).is_ok()) << c.why;
        zub_reactive::flush_sync();
        if (c.rule == DeleteRule::SetNull) {
            EXPECT_EQ(f.items().elem(10).field<&Item::folder>().get_untracked(), std::optional<std::uint64_t>(0)) << c.why;
        }
        if (c.saved_between) {
            f.save();
            EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM items WHERE folder_id = 1"), Value::integer(0)) << c.why;
        }

        ASSERT_TRUE(stack.undo()) << c.why;
        for (std::uint64_t child : { 10u, 11u })
            EXPECT_EQ(f.items().elem(child).field<&Item::folder>().get_untracked(), std::optional<std::uint64_t>(1)) << c.why << ": item " << child;
        EXPECT_EQ(f.to_one().children_of(1), (Ids { 10, 11 })) << c.why;
        EXPECT_EQ(f.to_one().children_of(2), (Ids { 12 })) << c.why;
        f.save();
        EXPECT_EQ(f.scalar_of("SELECT group_concat(id) FROM (SELECT id FROM items WHERE folder_id = 1 ORDER BY id)"), Value::text("10,11")) << c.why;
        EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM folders"), Value::integer(2)) << c.why;

        // Redo deletes the parent and writes the children's keys again.
        ASSERT_TRUE(stack.redo()) << c.why;
        f.save();
        EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM items WHERE folder_id = 1"), Value::integer(0)) << c.why;
        EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM folders"), Value::integer(1)) << c.why;
    }
}

// ---- join relations ----

TEST(JoinRelations, LinksAndUnlinksShowAtBothEnds)
{
    RelationFixture f;
    f.item(1, 0);
    f.item(2, 0);
    f.tag(7);
    f.tag(8);
    f.save();
    EXPECT_FALSE(f.join().is_member(1, 7));
    EXPECT_TRUE(f.join().link(1, 7, 2.0));
    EXPECT_FALSE(f.join().link(1, 7, 5.0)) << "a pair links once";
    EXPECT_EQ(f.join().position_of(1, 7), 2.0);
    EXPECT_TRUE(f.join().link(1, 8, 1.5));
    EXPECT_TRUE(f.join().link(2, 7, 0));
    EXPECT_EQ(f.join().members_of(1, true), (Ids { 8, 7 })) << "by position on the source side";
    EXPECT_EQ(f.join().members_of(7, false), (Ids { 1, 2 })) << "by key on the destination side";
    f.save();
    EXPECT_EQ(f.scalar_of("SELECT group_concat(item_id || ':' || tag_id || '@' || position, ' ') FROM (SELECT * FROM item_tags ORDER BY 1, 2)"),
        Value::text("1:7@2.0 1:8@1.5 2:7@0.0"));

    f.evict_all();
    f.join().invalidate_all();
    EXPECT_EQ(f.join().members_of(1, true), (Ids { 8, 7 }));
    EXPECT_EQ(f.join().position_of(1, 7), 2.0) << "from the file";
    EXPECT_TRUE(f.join().is_member(2, 7));
    f.changes.clear();
    zub_model::want_values_standing(true);
    EXPECT_TRUE(f.join().unlink(1, 7));
    zub_model::want_values_standing(false);
    EXPECT_FALSE(f.join().unlink(1, 7));
    EXPECT_EQ(f.wakes(f.item_store(), 1, "tags"), 1);
    EXPECT_EQ(f.wakes(f.tag_store(), 7, "items"), 1);
    EXPECT_EQ(f.join().members_of(1, true), (Ids { 8 }));
    EXPECT_EQ(f.join().members_of(7, false), (Ids { 2 })) << "an unsaved unlink hides the stored link";
    f.save();
    EXPECT_EQ(f.scalar_of("SELECT COUNT(*) FROM item_tags"), Value::integer(2));
    EXPECT_EQ(f.join().position_of(5, 5), 0.0);
}

TEST(JoinRelations, PendingDeletionsAndNewRows)
{
    RelationFixture f;
    f.item(1, 0);
    f.tag(7);
    f.tag(8);
    f.save();
    ASSERT_TRUE(f.join().link(1, 7, 0));
    ASSERT_TRUE(f.join().link(1, 8, 0));
    f.save();
    f.item(2, 0);
    EXPECT_FALSE(f.join().is_member(2, 7)) << "a new row is linked to nothing in the file";
    ASSERT_TRUE(f.c().fault_into(f.tag_store(), { 8 }).is_ok());
    f.c().set_live(false);
    ASSERT_TRUE(f.c().remove<Tag>(8).is_ok());
    EXPECT_EQ(f.join().members_of(1, true), (Ids { 7 })) << "a member pending deletion is not listed";
    EXPECT_EQ(f.join().members_of(8, false), Ids {});
    f.c().set_live(true);
}

TEST(JoinRelations, CascadeDeletesMembersLeftWithoutLinks)
{
    RelationFixture f(RelationOptions { .item_rule = DeleteRule::Cascade });
    f.item(1, 0);
    f.item(2, 0);
    f.tag(7);
    f.tag(8);
    f.save();
    ASSERT_TRUE(f.join().link(1, 7, 0));
    ASSERT_TRUE(f.join().link(1, 8, 0));
    ASSERT_TRUE(f.join().link(2, 8, 0));
    f.save();
    ASSERT_TRUE(f.c().remove<Item>(1).is_ok());
    f.save();
    EXPECT_EQ(f.scalar_of("SELECT group_concat(id) FROM tags"), Value::text("8")) << "7 was linked only to 1";
    EXPECT_EQ(f.scalar_of("SELECT group_concat(item_id || ':' || tag_id) FROM item_tags"), Value::text("2:8"));
}

TEST(JoinRelations, WithoutAReverseNameOnlyTheSourceIsAnnounced)
{
    RelationFixture f(RelationOptions { .reverse = false });
    f.item(1, 0);
    f.tag(7);
    f.changes.clear();
    ASSERT_TRUE(f.join().link(1, 7, 0));
    EXPECT_EQ(f.wakes(f.item_store(), 1, "tags"), 1);
    int others = 0;
    for (const auto& c : f.changes)
        others += c.components.size() == 3 && c.components[0] == f.tag_store() ? 1 : 0;
    EXPECT_EQ(others, 0);
}

TEST(JoinRelations, DenyRefusesARowThatStillHasMembers)
{
    RelationFixture f(RelationOptions { .tag_rule = DeleteRule::Deny });
    f.item(1, 0);
    f.tag(7);
    f.save();
    ASSERT_TRUE(f.join().link(1, 7, 0));
    auto r = f.c().remove<Tag>(7);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().message, "`tags` row still holds 1 membership(s) through `items` \u2014 unlink them first");
    ASSERT_TRUE(f.join().unlink(1, 7));
    EXPECT_TRUE(f.c().remove<Tag>(7).is_ok());
}

// Records each statement's text and parameters on the way to the real connection.
class RecordingConn final : public SqliteConnection {
public:
    explicit RecordingConn(std::unique_ptr<SqliteConnection> inner) : m_inner(std::move(inner)) { }
    DbResult<std::uint64_t> execute(std::string_view sql, Params params) override { return note(sql, params), m_inner->execute(sql, params); }
    DbStatus query(std::string_view sql, Params params, RowFn callback) override { return note(sql, params), m_inner->query(sql, params, callback); }
    DbStatus execute_batch(std::string_view sql) override { return note(sql, {}), m_inner->execute_batch(sql); }
    DbStatus query_named(std::string_view sql, Params params, NamedRowFn callback) override { return note(sql, params), m_inner->query_named(sql, params, callback); }
    bool in_transaction() const override { return m_inner->in_transaction(); }
    using SqliteConnection::execute;
    std::vector<Statement> log;

private:
    void note(std::string_view sql, Params params) { log.push_back(Statement { std::string(sql), std::vector<Value>(params.begin(), params.end()) }); }
    std::unique_ptr<SqliteConnection> m_inner;
};

TEST(RelationReads, QuoteEveryNameAndBindEveryKey)
{
    RelationFixture f;
    auto inner = f.c().weak().lock();
    ASSERT_NE(inner, nullptr);
    auto& slot = *inner->connection.borrow_mut("the connection");
    auto recording = std::make_unique<RecordingConn>(std::move(slot));
    RecordingConn* log = recording.get();
    slot = std::move(recording);
    (void)f.to_one().children_of(4);
    (void)f.to_one().parent_of(5);
    (void)f.to_one().read_order(5);
    (void)f.join().members_of(6, true);
    (void)f.join().members_of(6, false);
    (void)f.join().is_member(6, 7);
    (void)f.join().position_of(6, 7);
    const auto i = [](std::int64_t n) { return Value::integer(n); };
    const std::vector<Statement> expected {
        { "SELECT \"id\" FROM \"items\" WHERE \"folder_id\" = ? ORDER BY \"rank\", \"id\"", { i(4) } },
        { "SELECT \"folder_id\" FROM \"items\" WHERE \"id\" = ?", { i(5) } },
        { "SELECT \"rank\" FROM \"items\" WHERE \"id\" = ?", { i(5) } },
        { "SELECT \"tag_id\" FROM \"item_tags\" WHERE \"item_id\" = ? ORDER BY \"position\", \"tag_id\"", { i(6) } },
        { "SELECT \"item_id\" FROM \"item_tags\" WHERE \"tag_id\" = ? ORDER BY \"item_id\"", { i(6) } },
        { "SELECT 1 FROM \"item_tags\" WHERE \"item_id\" = ? AND \"tag_id\" = ?", { i(6), i(7) } },
        { "SELECT \"position\" FROM \"item_tags\" WHERE \"item_id\" = ? AND \"tag_id\" = ?", { i(6), i(7) } },
    };
    EXPECT_EQ(log->log, expected);
}

// ---- the join table's hooks ----

TEST(JoinRowHooks, DecodeKeyClauseAndRefresh)
{
    RelationFixture f;
    auto inner = f.c().weak().lock();
    ASSERT_NE(inner, nullptr);
    auto hooks = *detail::hooks_of(*inner, f.join().join_store());
    EXPECT_EQ(hooks.columns, (std::vector<std::string> { "item_id", "tag_id", "position" }));
    EXPECT_EQ(hooks.key_columns, (std::vector<std::string> { "item_id", "tag_id" }));
    EXPECT_TRUE(hooks.flagged_rows({ 1, 2 }).empty());

    auto clause = hooks.key_filter(pair_handle(7, 9));
    EXPECT_EQ(clause.first, "\"item_id\" = ? AND \"tag_id\" = ?");
    EXPECT_EQ(clause.second, (std::vector<Value> { Value::integer(7), Value::integer(9) }));

    const auto decoded = [&](std::vector<Value> row) -> std::optional<double> {
        auto keys = hooks.populate({ ValueRow(std::move(row)) });
        if (keys.is_error())
            return std::nullopt;
        return f.join().rows()->get(keys.value().at(0))->position;
    };
    EXPECT_EQ(decoded({ Value::integer(7), Value::integer(9), Value::real(2.5) }), 2.5);
    EXPECT_EQ(decoded({ Value::integer(7), Value::integer(10), Value::integer(3) }), 3.0);
    EXPECT_EQ(decoded({ Value::integer(7), Value::integer(11), Value::null() }), 0.0);
    EXPECT_EQ(decoded({ Value::integer(7), Value::integer(12) }), 0.0);
    auto bad = hooks.populate({ ValueRow({ Value::real(1.5), Value::integer(9) }) });
    ASSERT_TRUE(bad.is_error());
    EXPECT_EQ(bad.error().kind, DbErrorKind::Decode);
    EXPECT_EQ(bad.error().message, "`item_tags` holds a membership whose ids will not read as keys");

    f.c().cache<Item>()->dispose_contents();
    f.join().rows()->dispose_contents();
    ASSERT_TRUE(hooks.populate({ ValueRow({ Value::integer(1), Value::integer(2), Value::real(1) }), ValueRow({ Value::integer(1), Value::integer(3), Value::real(2) }) }).is_ok());
    std::vector<ValueRow> same { ValueRow({ Value::integer(1), Value::integer(2), Value::real(1) }), ValueRow({ Value::integer(1), Value::integer(3), Value::real(2) }) };
    EXPECT_EQ(hooks.refresh(same).value(), false);
    f.changes.clear();
    std::vector<ValueRow> moved { ValueRow({ Value::integer(1), Value::integer(2), Value::real(4) }) };
    EXPECT_EQ(hooks.refresh(moved).value(), true);
    EXPECT_EQ(f.join().position_of(1, 2), 4.0);
    EXPECT_FALSE(f.join().rows()->is_resident(pair_handle(1, 3)));
    int positions = 0, removals = 0;
    for (const auto& c : f.changes) {
        positions += c.label == std::string_view("position") ? 1 : 0;
        // A structural write announces the row's path, then the all-rows path.
        removals += c.label == std::string_view("external") && c.op == zub_model::Op::Delete && c.components.at(1) != ALL_ROWS ? 1 : 0;
    }
    EXPECT_EQ(positions, 1);
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(f.c().has_unsaved_edits()) << "the file's own rows are never written back";
}

// ---- relation queries ----

TEST(RelationQueries, LiveQueriesAnswerThroughRelations)
{
    RelationFixture f;
    f.folder(1);
    f.folder(2);
    f.item(10, 1);
    f.item(11, 2);
    f.tag(7);
    f.save();
    ASSERT_TRUE(f.join().link(10, 7, 0));
    f.save();
    auto tagged = Pred::related(Quantifier {}, "folders", "items", "items",
        Pred::related(Quantifier {}, "items", "tags", "tags", Pred::eq("label", Value::text("t7"))));
    auto q = install_query<Folder>(f.c(), Fetch {}.filter(std::move(tagged)));
    EXPECT_EQ(q.try_collect().value().size(), 1u);
    auto empty = install_query<Folder>(f.c(), Fetch {}.filter(Pred::related(Quantifier { Quantifier::Kind::Empty }, "folders", "items", "items", Pred::all())));
    EXPECT_EQ(empty.try_collect().value().size(), 0u);
    ASSERT_TRUE(f.join().link(11, 7, 0));
    f.save();
    EXPECT_EQ(q.try_collect().value().size(), 2u) << "the query follows a new link";
}

} // namespace
