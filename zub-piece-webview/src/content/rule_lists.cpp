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

} // namespace zub_piece_webview::content
