#pragma once

// Conversion of a filter set to WebKit content-blocker rules. Only rules that
// WebKit accepts come out: one bad rule makes it refuse a whole list.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zub_base/result.hpp>

#include <velto_filters/filter_set.hpp>

namespace velto_filters {

// Empty lists and an absent flag are left out of the rule.
struct ContentRuleTrigger {
    std::string url_filter;
    std::optional<bool> url_filter_is_case_sensitive;
    std::vector<std::string> if_domain;
    std::vector<std::string> unless_domain;
    std::vector<std::string> resource_type;
    std::vector<std::string> load_type;
    std::vector<std::string> if_top_url;
    std::vector<std::string> unless_top_url;

    bool operator==(const ContentRuleTrigger&) const = default;
};

struct ContentRuleAction {
    std::string type; // "block", "block-cookies", "css-display-none", "ignore-previous-rules", "make-https"
    std::optional<std::string> selector;

    bool operator==(const ContentRuleAction&) const = default;
};

struct ContentRule {
    ContentRuleAction action;
    ContentRuleTrigger trigger;

    bool operator==(const ContentRule&) const = default;
};

struct ContentRuleConversion {
    // Blocking rules, then element hiding, then exceptions, then the
    // first-party document rule.
    std::vector<ContentRule> rules;
    // The texts of the filters that were converted, when the set kept texts.
    std::vector<std::string> converted_filters;
    std::size_t skipped = 0; // filters WebKit's rules cannot express
};

// Lets every first-party page load through whatever rules came before it.
ContentRule first_party_document_rule();

ContentRuleConversion to_content_rules(const FilterSet& set);

// Whether a regular expression stays inside the subset WebKit compiles: ASCII,
// no alternation, no counted repetition, no character-class escapes, no
// look-around, "^" only first and "$" only last.
bool is_webkit_regex(std::string_view regex);

// WebKit refuses a list of more than this many rules.
inline constexpr std::size_t WEBKIT_RULE_LIMIT = 150000;

struct SplitError {
    std::size_t exceptions;
    std::size_t limit;
    // "<n> exception rules leave no room under the limit of <limit>"
    std::string message() const;
};

// Lists of at most `limit` rules: each holds a run of the blocking rules
// followed by every exception rule, since an exception only lifts the rules
// before it in its own list. No blocking rule gives no list.
zub_base::Result<std::vector<std::vector<ContentRule>>, SplitError>
split_rule_lists(std::span<const ContentRule> rules, std::size_t limit = WEBKIT_RULE_LIMIT);

// One compact JSON array in WebKit's format, keys in byte order.
std::string rules_to_json(std::span<const ContentRule> rules);
std::string rule_to_json(const ContentRule& rule);

} // namespace velto_filters
