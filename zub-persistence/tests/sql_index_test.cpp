#include <gtest/gtest.h>

#include <zub_persistence/sql_index.hpp>

namespace {

using namespace zub_persistence;

SqlSnapshot library()
{
    SqlSnapshot s;
    s.tables.push_back(TableInfo { "visited", "\"visited\"", "id", std::pair<std::string, std::string>("\"visited_fts\"", "\"visited_fts\""),
        GeoInfo { "lat", "lon", "\"visited_geo\"" }, "rowid", std::nullopt });
    s.tables.push_back(TableInfo { "visit", "\"aux\".\"visit\"", "vid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.tables.push_back(TableInfo { "tag", "\"tag\"", "tid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.rels.push_back(RelInfo { "visited", "visits", "id", "visit", "vid", "page", "page_id" });
    s.joins.push_back(JoinInfo { "visited_tag", "visited", "tags", "id", "tag", "tid", "page", "tag", std::string("pages") });
    s.joins.push_back(JoinInfo { "visited_mark", "visited", "visits", "id", "tag", "tid", "h", "t", std::nullopt });
    s.joins.push_back(JoinInfo { "one_way", "visited", "marks", "id", "tag", "tid", "h", "t", std::nullopt });
    s.fks.push_back(FkInfo { "visit", "owner", "owner_id", "tag", "tid" });
    s.fks.push_back(FkInfo { "visit", "gone", "gone_id", "nowhere", "id" });
    return s;
}

TEST(NamingSnapshot, TableLookups)
{
    SqlSnapshot s = library();
    EXPECT_EQ(s.key_of("visit"), std::optional<std::string>("vid"));
    EXPECT_EQ(s.key_of("nowhere"), std::nullopt);
    EXPECT_EQ(s.table_sql("visit"), "\"aux\".\"visit\"");
    EXPECT_EQ(s.table_sql("we\"ird"), "\"we\"\"ird\"");
    EXPECT_EQ(s.fts_key_of("nowhere"), "rowid");
    EXPECT_EQ(s.fts_of("visited").value_or(std::pair<std::string, std::string>()).first, "\"visited_fts\"");
    EXPECT_EQ(s.fts_of("visit"), std::nullopt);
    EXPECT_EQ(s.geo_of("visited", "lat", "lon"), std::optional<std::string>("\"visited_geo\""));
    EXPECT_EQ(s.geo_of("visited", "lon", "lat"), std::nullopt);
    EXPECT_EQ(s.geo_of("visit", "lat", "lon"), std::nullopt);
    EXPECT_TRUE(s.unicode_fold());
}

TEST(NamingSnapshot, RelationRoles)
{
    SqlSnapshot s = library();
    auto children = s.relation("visited", "visits");
    ASSERT_TRUE(children);
    // Declared on both a parent/child relation and a join table: the first wins.
    auto* c = std::get_if<RelSql::Children>(&children->role);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->child_key, "vid");
    EXPECT_EQ(c->fk_column, "page_id");
    EXPECT_EQ(c->parent_column, "id");

    auto parent = s.relation("visit", "page");
    ASSERT_TRUE(parent);
    auto* p = std::get_if<RelSql::Parent>(&parent->role);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->parent_column, "id");
    EXPECT_EQ(p->fk_column, "page_id");

    auto forward = s.relation("visited", "tags");
    ASSERT_TRUE(forward);
    auto* fwd = std::get_if<RelSql::Join>(&forward->role);
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->join_table, "visited_tag");
    EXPECT_EQ(fwd->owner_column, "page");
    EXPECT_EQ(fwd->target_column, "tag");
    EXPECT_EQ(fwd->owner_key, "id");
    EXPECT_EQ(fwd->target_key, "tid");
    auto reverse = s.relation("tag", "pages");
    ASSERT_TRUE(reverse);
    auto* rev = std::get_if<RelSql::Join>(&reverse->role);
    ASSERT_NE(rev, nullptr);
    EXPECT_EQ(rev->owner_column, "tag");
    EXPECT_EQ(rev->target_column, "page");
    EXPECT_EQ(rev->owner_key, "tid");
    EXPECT_EQ(rev->target_key, "id");
    // Without a reverse name the destination cannot look the relation up.
    EXPECT_FALSE(s.relation("tag", "marks"));
    EXPECT_FALSE(s.relation("visited", "pages"));

    auto owner = s.relation("visit", "owner");
    ASSERT_TRUE(owner);
    auto* fk = std::get_if<RelSql::ForeignKey>(&owner->role);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->column, "owner_id");
    EXPECT_EQ(fk->target_column, "tid");
    EXPECT_EQ(fk->target_key, "tid");
    EXPECT_FALSE(s.relation("visit", "gone"));
    EXPECT_FALSE(s.relation("visit", "nothing"));
}

} // namespace
