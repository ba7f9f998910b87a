#include <zub_piece_webview/content.hpp>

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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

ContentRuleList automation_port_rules(std::uint16_t port)
{
    // The engine's rule syntax has no alternatives: one rule per spelling.
    const char* hosts[] = { "127\\.0\\.0\\.1", "0\\.0\\.0\\.0", "localhost\\.?",      "[^/]*\\.localhost\\.?",
                            "\\[::1\\]",       "\\[::\\]",      "\\[::ffff:7f00:1\\]" };
    std::vector<std::pair<std::string, std::string>> forms { { "^[a-z][-+.a-z0-9]*://",
                                                               ":" + std::to_string(port) + "/" } };
    // At a scheme's own port the address names no port.
    for (const auto& [scheme, own] : { std::pair { "http", 80 }, { "ws", 80 }, { "https", 443 }, { "wss", 443 } })
        if (own == port)
            forms.emplace_back(std::string("^") + scheme + "://", "/");
    nlohmann::json rules = nlohmann::json::array();
    for (const auto& [prefix, suffix] : forms)
        for (const char* host : hosts)
            rules.push_back({ { "trigger", { { "url-filter", prefix + "([^/]*@)?" + host + suffix } } },
                              { "action", { { "type", "block" } } } });
    return ContentRuleList("zub-automation-port", std::to_string(port), rules.dump());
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
