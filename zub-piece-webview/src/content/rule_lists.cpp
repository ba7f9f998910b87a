#include <zub_piece_webview/content.hpp>

namespace zub_piece_webview::content {

ContentRuleList::ContentRuleList(std::string identifier_, std::string version_, std::string rules_)
    : identifier(std::move(identifier_))
    , version(std::move(version_))
    , rules(std::make_shared<const std::string>(std::move(rules_)))
{
}

std::string ContentRuleList::store_identifier() const { return identifier + "@" + version; }

bool operator==(const ContentRuleList& a, const ContentRuleList& b)
{
    if (a.identifier != b.identifier || a.version != b.version)
        return false;
    return a.rules == b.rules || *a.rules == *b.rules;
}

void remove_stale(std::shared_ptr<RuleStore> store, std::string_view identifier, std::string_view current_store_identifier)
{
    if (!store)
        return;
    std::string prefix = std::string(identifier) + "@";
    std::string current(current_store_identifier);
    RuleStore* target = store.get();
    target->available_identifiers([store = std::move(store), prefix = std::move(prefix), current = std::move(current)](
                                      std::vector<std::string> available) {
        for (const auto& id : available)
            if (id.starts_with(prefix) && id != current)
                store->remove(id);
    });
}

} // namespace zub_piece_webview::content
