#include <gtest/gtest.h>

#include <zub_persistence/sql_index.hpp>

namespace {

using namespace zub_persistence;

SqlSnapshot library()
{
    SqlSnapshot s;
    s.tables.push_back(TableInfo { "tracks", "\"tracks\"", "id",
                                   std::pair<std::string, std::string>("\"tracks_fts\"", "\"tracks_fts\""),
                                   GeoInfo { "lat", "lon", "\"tracks_geo\"" }, "rowid", std::nullopt });
    s.tables.push_back(
        TableInfo { "play", "\"aux\".\"play\"", "vid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.tables.push_back(TableInfo { "tag", "\"tag\"", "tid", std::nullopt, std::nullopt, "rowid", std::nullopt });
    s.rels.push_back(RelInfo { "tracks", "plays", "id", "play", "vid", "page", "page_id" });
    s.joins.push_back(
        JoinInfo { "tracks_tag", "tracks", "tags", "id", "tag", "tid", "page", "tag", std::string("pages") });
    s.joins.push_back(JoinInfo { "tracks_mark", "tracks", "plays", "id", "tag", "tid", "h", "t", std::nullopt });
    s.joins.push_back(JoinInfo { "one_way", "tracks", "marks", "id", "tag", "tid", "h", "t", std::nullopt });
    s.fks.push_back(FkInfo { "play", "owner", "owner_id", "tag", "tid" });
    s.fks.push_back(FkInfo { "play", "gone", "gone_id", "nowhere", "id" });
    return s;
}

TEST(NamingSnapshot, TableLookups)
{
    SqlSnapshot s = library();
    EXPECT_EQ(s.key_of("play"), std::optional<std::string>("vid"));
    EXPECT_EQ(s.key_of("nowhere"), std::nullopt);
    EXPECT_EQ(s.table_sql("play"), "\"aux\".\"play\"");
    EXPECT_EQ(s.table_sql("we\"ird"), "\"we\"\"ird\"");
    EXPECT_EQ(s.fts_key_of("nowhere"), "rowid");
    EXPECT_EQ(s.fts_of("tracks").value_or(std::pair<std::string, std::string>()).first, "\"tracks_fts\"");
    EXPECT_EQ(s.fts_of("play"), std::nullopt);
    EXPECT_EQ(s.geo_of("tracks", "lat", "lon"), std::optional<std::string>("\"tracks_geo\""));
    EXPECT_EQ(s.geo_of("tracks", "lon", "lat"), std::nullopt);
    EXPECT_EQ(s.geo_of("play", "lat", "lon"), std::nullopt);
    EXPECT_TRUE(s.unicode_fold());
}

TEST(NamingSnapshot, RelationRoles)
{
    SqlSnapshot s = library();
    auto children = s.relation("tracks", "plays");
    ASSERT_TRUE(children);
    // Declared on both a parent/child relation and a join table: the first wins.
    auto* c = std::get_if<RelSql::Children>(&children->role);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->child_key, "vid");
    EXPECT_EQ(c->fk_column, "page_id");
    EXPECT_EQ(c->parent_column, "id");

    auto parent = s.relation("play", "page");
    ASSERT_TRUE(parent);
    auto* p = std::get_if<RelSql::Parent>(&parent->role);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->parent_column, "id");
    EXPECT_EQ(p->fk_column, "page_id");

    auto forward = s.relation("tracks", "tags");
    ASSERT_TRUE(forward);
    auto* fwd = std::get_if<RelSql::Join>(&forward->role);
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->join_table, "tracks_tag");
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
    EXPECT_FALSE(s.relation("tracks", "pages"));

    auto owner = s.relation("play", "owner");
    ASSERT_TRUE(owner);
    auto* fk = std::get_if<RelSql::ForeignKey>(&owner->role);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->column, "owner_id");
    EXPECT_EQ(fk->target_column, "tid");
    EXPECT_EQ(fk->target_key, "tid");
    EXPECT_FALSE(s.relation("play", "gone"));
    EXPECT_FALSE(s.relation("play", "nothing"));
}

} // namespace
