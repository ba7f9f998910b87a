#pragma once

// The relation schema's container, with the model store's hub and key table
// bound on this thread for the fixture's life and every announced change kept.

#include <gtest/gtest.h>

#include "bound_fixture.hpp"
#include "relation_schema.hpp"
#include "sql_helpers.hpp"

namespace test_support {

struct RelationFixture : BoundContainer {
    explicit RelationFixture(RelationOptions o = {}) : BoundContainer(o.file, relation_schema(o)) { }

    ModelContainer& c() { return *container; }
    zub_model::Store<Item> items() { return model_store_of<Item>(c()); }
    std::uint64_t folder_store() { return c().cache<Folder>()->number(); }
    std::uint64_t item_store() { return c().cache<Item>()->number(); }
    std::uint64_t tag_store() { return c().cache<Tag>()->number(); }
    ToOneRel& to_one() { return *c().to_one_relations().at(0); }
    JoinRel& join() { return *c().join_relations().at(0); }

    void folder(std::uint64_t id) { c().insert(Folder { id, "f" + std::to_string(id) }); }
    void item(std::uint64_t id, std::uint64_t folder, double rank = 0) { c().insert(Item { id, folder, "i" + std::to_string(id), rank }); }
    void tag(std::uint64_t id) { c().insert(Tag { id, "t" + std::to_string(id) }); }
    void save() { ASSERT_TRUE(c().save().is_ok()) << c().error_text().value_or(""); }
    void set_folder(std::uint64_t item, std::uint64_t folder) { items().elem(item).field<&Item::folder>().set(folder); }

    // Drops what the stores hold, so that answers come from the file.
    void evict_all()
    {
        for (auto store : { folder_store(), item_store(), tag_store(), join().join_store() })
            (void)c().evict_resident(store);
    }

    Value scalar_of(std::string_view sql)
    {
        auto loan = c().conn();
        return scalar(*loan, sql);
    }

    // Sets announced on a relation field path since the last call.
    int wakes(std::uint64_t store, std::uint64_t key, std::string_view name)
    {
        int n = 0;
        for (const auto& change : changes)
            if (change.op == zub_model::Op::Set && change.label == name && change.components.size() == 3 && change.components[0] == store
                && change.components[1] == key && change.components[2] == zub_model::field_key(name))
                ++n;
        return n;
    }
};

} // namespace test_support
