#pragma once

// Folders, items and tags in model stores: folders hold items through
// "items" (child side "folder", ordered by "rank") and items carry tags
// through the positioned join table "item_tags" ("tags", reverse "items").

#include <zub_persistence/model_binding.hpp>
#include <zub_persistence/relations.hpp>

#include "relation_records.hpp"

namespace test_support {

struct RelationOptions {
    DeleteRule folder_rule = DeleteRule::Cascade;
    DeleteRule item_rule = DeleteRule::SetNull;
    DeleteRule tag_rule = DeleteRule::SetNull;
    bool ordered = true;
    bool reverse = true;
    std::optional<std::string> file {};
};

inline Schema relation_schema(const RelationOptions& o)
{
    ToOneSpec<Item> items { "items", "folder", o.folder_rule, [](const Item& i) { return i.folder ? std::optional<std::uint64_t>(i.folder) : std::nullopt; },
        [](Item& i, std::optional<std::uint64_t> p) { i.folder = p.value_or(0); } };
    if (o.ordered) {
        items.order_field = "rank";
        items.order_of = [](const Item& i) { return std::optional<double>(i.rank); };
    }
    JoinSpec tags { "item_tags", "tags", o.reverse ? std::optional<std::string>("items") : std::nullopt, true, o.item_rule, o.tag_rule };
    return Schema()
        .with<Folder>(model_store<Folder>())
        .with<Item>(model_store<Item>())
        .with<Tag>(model_store<Tag>())
        .to_one<Folder, Item>(std::move(items))
        .join<Item, Tag>(std::move(tags), join_row_store());
}

} // namespace test_support
