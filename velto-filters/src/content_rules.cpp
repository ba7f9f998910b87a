#include <velto_filters/content_rules.hpp>
#include <velto_filters/request.hpp>

#include <algorithm>
#include <map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "parsed.hpp"

namespace velto_filters {

using namespace detail;

namespace {

constexpr std::string_view SEPARATOR_CLASS = "[^a-zA-Z0-9_.%-]";
constexpr std::string_view HOST_START = "^[^:]+:(//)?([^/]+\\.)?";

// Pseudo-classes of the extended selector syntaxes that are not CSS.
constexpr std::string_view PROCEDURAL[] = {
    ":has-text(", ":-abp-", ":xpath(", ":upward(", ":matches-css", ":matches-attr(", ":matches-path(",
    ":min-text-length(", ":watch-attr(", ":remove(", ":style(", ":others(",
};

bool is_ascii_printable(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The regular expression of a plain pattern, or none when WebKit could not take it.
std::optional<std::string> url_filter_of(const NetworkFilter& f)
{
    if (!is_ascii_printable(f.pattern()))
        return std::nullopt;
    std::string out;
    if (f.flags & HOST_ANCHOR)
        out = HOST_START;
    else if (f.flags & LEFT_ANCHOR)
        out = "^";
    bool right = f.flags & RIGHT_ANCHOR;
    // Where a "||" pattern's host name ends: a URL always goes on after its
    // host (with "/" at least), so a "^" there needs no end-of-address case.
    std::size_t host_end = 0;
    if (f.flags & HOST_ANCHOR)
        while (host_end < f.pattern().size()
               && (is_alnum(f.pattern()[host_end]) || f.pattern()[host_end] == '.' || f.pattern()[host_end] == '-'))
            ++host_end;
    for (std::size_t i = 0; i < f.pattern().size(); ++i) {
        char c = f.pattern()[i];
        bool last = i + 1 == f.pattern().size();
        switch (c) {
        case '*':
            out += ".*";
            break;
        case '^':
            // A separator, or the end of the address: without alternation the
            // end case is an optional tail.
            if (last && (f.flags & HOST_ANCHOR) && i == host_end && host_end > 0 && !right) {
                out += SEPARATOR_CLASS;
                return out;
            }
            if (last) {
                out += right ? std::string(SEPARATOR_CLASS) + "?$" : "(" + std::string(SEPARATOR_CLASS) + ".*)?$";
                return out;
            }
            out += SEPARATOR_CLASS;
            break;
        case '.': case '+': case '?': case '{': case '}': case '(': case ')': case '[': case ']': case '|':
        case '\\': case '$':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    if (right)
        out += '$';
    if (out.empty())
        out = ".*";
    return out;
}

std::vector<std::string> resource_types_of(std::uint16_t types)
{
    if ((types & ALL_REQUEST_TYPES) == ALL_REQUEST_TYPES)
        return {};
    static constexpr std::string_view NAMES[REQUEST_TYPE_COUNT] = {
        "document", "document", "script", "style-sheet", "image", "font", "media",
        "fetch", "websocket", "ping", "other", "other", "popup", "",
    };
    std::vector<std::string> out;
    for (int i = 0; i < REQUEST_TYPE_COUNT; ++i) {
        if (!((types >> i) & 1) || NAMES[i].empty())
            continue;
        std::string name(NAMES[i]);
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(std::move(name));
    }
    return out;
}

bool is_under(std::string_view domain, std::string_view parent)
{
    return domain.size() > parent.size() && domain.substr(domain.size() - parent.size()) == parent
        && domain[domain.size() - parent.size() - 1] == '.';
}

bool is_entity(std::string_view domain) { return domain.size() > 2 && domain.substr(domain.size() - 2) == ".*"; }

std::vector<std::string> strings_of(std::span<const std::string_view> views) { return { views.begin(), views.end() }; }

// Fills "if-domain" or "unless-domain"; WebKit takes one or the other, never both.
bool set_domains(ContentRuleTrigger& trigger, std::vector<std::string> include, const std::vector<std::string>& exclude)
{
    if (!include.empty()) {
        bool had = !include.empty();
        include.erase(std::remove_if(include.begin(), include.end(), [](const std::string& d) { return is_entity(d); }),
                      include.end());
        if (had && include.empty())
            return false; // only sites under any public suffix: not expressible
        // An excluded site outside every included one changes nothing; one
        // inside an included site cannot be said beside "if-domain".
        for (const std::string& e : exclude)
            for (const std::string& i : include)
                if (is_under(e, i) || e == i || is_entity(e))
                    return false;
        trigger.if_domain = std::move(include);
        return true;
    }
    for (const std::string& e : exclude)
        if (is_entity(e))
            return false;
    trigger.unless_domain = exclude;
    return true;
}

std::optional<ContentRule> network_rule(const NetworkFilter& f)
{
    if (f.flags & (GENERICHIDE | ELEMHIDE))
        return std::nullopt; // page switches for element hiding; the page script handles them
    ContentRule rule;
    rule.action.type = (f.flags & EXCEPTION) ? "ignore-previous-rules" : "block";
    if (f.flags & REGEX) {
        if (!is_webkit_regex(f.pattern()))
            return std::nullopt;
        rule.trigger.url_filter = f.pattern();
    } else {
        auto filter = url_filter_of(f);
        if (!filter)
            return std::nullopt;
        rule.trigger.url_filter = std::move(*filter);
    }
    if (f.flags & MATCH_CASE)
        rule.trigger.url_filter_is_case_sensitive = true;
    if ((f.types & ALL_REQUEST_TYPES) != ALL_REQUEST_TYPES) {
        rule.trigger.resource_type = resource_types_of(f.types);
        if (rule.trigger.resource_type.empty())
            return std::nullopt;
    }
    if (f.flags & THIRD_PARTY)
        rule.trigger.load_type = { "third-party" };
    else if (f.flags & FIRST_PARTY)
        rule.trigger.load_type = { "first-party" };
    if (!set_domains(rule.trigger, strings_of(f.include_domains()), strings_of(f.exclude_domains())))
        return std::nullopt;
    return rule;
}

// A "document" exception lets a page load everything: one rule lifting every
// rule before it on that page, named by its host or else by its address.
std::optional<ContentRule> page_rule(const NetworkFilter& f)
{
    if (!(f.flags & DOCUMENT) || (f.flags & (THIRD_PARTY | MATCH_CASE)) || !f.include_domains().empty()
        || !f.exclude_domains().empty())
        return std::nullopt;
    ContentRule rule;
    rule.action.type = "ignore-previous-rules";
    rule.trigger.url_filter = ".*";
    if (f.flags & HOST_ONLY) {
        rule.trigger.if_domain = { std::string(f.host()) };
        return rule;
    }
    std::optional<std::string> page;
    if (!(f.flags & REGEX))
        page = url_filter_of(f);
    else if (is_webkit_regex(f.pattern()))
        page = f.pattern();
    if (!page)
        return std::nullopt;
    rule.trigger.if_top_url = { std::move(*page) };
    return rule;
}

bool is_procedural(std::string_view selector)
{
    for (std::string_view p : PROCEDURAL)
        if (selector.find(p) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

ContentRule first_party_document_rule()
{
    ContentRule rule;
    rule.action.type = "ignore-previous-rules";
    rule.trigger.url_filter = ".*";
    rule.trigger.resource_type = { "document" };
    rule.trigger.load_type = { "first-party" };
    return rule;
}

bool is_webkit_regex(std::string_view re)
{
    if (re.empty() || !is_ascii_printable(re))
        return false;
    int depth = 0;
    bool can_quantify = false;
    for (std::size_t i = 0; i < re.size(); ++i) {
        char c = re[i];
        switch (c) {
        case '\\':
            if (i + 1 >= re.size() || is_alnum(re[i + 1]))
                return false; // \d, \w, \b, back-references and the like
            ++i;
            can_quantify = true;
            break;
        case '[': {
            std::size_t j = i + 1;
            if (j < re.size() && re[j] == '^')
                ++j;
            if (j < re.size() && re[j] == ']')
                ++j;
            for (; j < re.size() && re[j] != ']'; ++j) {
                if (re[j] == '\\') {
                    if (j + 1 >= re.size() || is_alnum(re[j + 1]))
                        return false;
                    ++j;
                }
            }
            if (j >= re.size())
                return false;
            i = j;
            can_quantify = true;
            break;
        }
        case '(':
            if (i + 1 < re.size() && re[i + 1] == '?')
                return false; // look-around and other group forms
            ++depth;
            can_quantify = false;
            break;
        case ')':
            if (--depth < 0)
                return false;
            can_quantify = true;
            break;
        case '|':
        case '{':
        case '}':
            return false;
        case '^':
            if (i != 0)
                return false;
            can_quantify = false;
            break;
        case '$':
            if (i + 1 != re.size())
                return false;
            can_quantify = false;
            break;
        case '*':
        case '+':
        case '?':
            if (!can_quantify)
                return false; // nothing to repeat, or a lazy form
            can_quantify = false;
            break;
        default:
            can_quantify = true;
        }
    }
    return depth == 0;
}

ContentRuleConversion to_content_rules(const FilterSet& set)
{
    const SetData& data = set.data();
    ContentRuleConversion out;
    std::vector<ContentRule> blocking, hiding, exceptions;
    auto converted = [&](std::uint32_t text) {
        if (text < data.texts.size())
            out.converted_filters.push_back(data.texts[text]);
    };

    std::unordered_set<std::uint64_t> cancelled;
    for (const NetworkFilter& f : data.network)
        if (f.flags & BADFILTER)
            cancelled.insert(f.identity);
    for (const NetworkFilter& f : data.network) {
        if ((f.flags & BADFILTER) || cancelled.count(f.identity))
            continue;
        auto rule = network_rule(f);
        auto page = page_rule(f);
        if (!rule && !page) {
            ++out.skipped;
            continue;
        }
        auto& group = (f.flags & EXCEPTION) ? exceptions : blocking;
        for (auto* r : { &rule, &page })
            if (*r)
                group.push_back(std::move(**r));
        converted(f.text_index);
    }

    // Hiding exceptions are applied here: WebKit has no way to lift one selector.
    std::map<std::string, std::vector<std::string>, std::less<>> excepted; // selector -> sites ("" for everywhere)
    for (const CosmeticFilter& f : data.cosmetic) {
        if (!f.exception)
            continue;
        if (f.include_domains().empty() && f.exclude_domains().empty())
            excepted[std::string(f.selector())].push_back("");
        for (std::string_view d : f.include_domains())
            excepted[std::string(f.selector())].emplace_back(d);
    }
    for (const CosmeticFilter& f : data.cosmetic) {
        if (f.exception)
            continue;
        if (is_procedural(f.selector())) {
            ++out.skipped;
            continue;
        }
        std::vector<std::string> include = strings_of(f.include_domains());
        std::vector<std::string> exclude = strings_of(f.exclude_domains());
        if (auto e = excepted.find(f.selector()); e != excepted.end()) {
            if (std::find(e->second.begin(), e->second.end(), "") != e->second.end()) {
                ++out.skipped;
                continue;
            }
            for (const std::string& site : e->second) {
                auto covered = [&](const std::string& d) { return d == site || is_under(d, site); };
                std::size_t before = include.size();
                include.erase(std::remove_if(include.begin(), include.end(), covered), include.end());
                if (include.empty() && before == 0)
                    exclude.push_back(site);
                else if (include.empty())
                    break;
                else if (std::any_of(include.begin(), include.end(), [&](const std::string& d) { return is_under(site, d); }))
                    exclude.push_back(site);
            }
            if (include.empty() && !f.include_domains().empty()) {
                ++out.skipped;
                continue;
            }
        }
        ContentRule rule;
        rule.action.type = "css-display-none";
        rule.action.selector = f.selector();
        rule.trigger.url_filter = ".*";
        if (!set_domains(rule.trigger, include, exclude)) {
            ++out.skipped;
            continue;
        }
        hiding.push_back(std::move(rule));
        converted(f.text_index);
    }

    out.rules = std::move(blocking);
    for (auto* group : { &hiding, &exceptions })
        out.rules.insert(out.rules.end(), std::make_move_iterator(group->begin()), std::make_move_iterator(group->end()));
    out.rules.push_back(first_party_document_rule());
    return out;
}

std::string SplitError::message() const
{
    return std::to_string(exceptions) + " exception rules leave no room under the limit of " + std::to_string(limit);
}

zub_base::Result<std::vector<std::vector<ContentRule>>, SplitError> split_rule_lists(std::span<const ContentRule> rules,
                                                                                   std::size_t limit)
{
    std::vector<const ContentRule*> blocking, exceptions;
    for (const ContentRule& r : rules)
        (r.action.type == "ignore-previous-rules" ? exceptions : blocking).push_back(&r);
    std::vector<std::vector<ContentRule>> lists;
    if (blocking.empty())
        return lists;
    if (exceptions.size() >= limit)
        return zub_base::Err { SplitError { exceptions.size(), limit } };
    std::size_t run = limit - exceptions.size();
    for (std::size_t i = 0; i < blocking.size(); i += run) {
        std::vector<ContentRule> list;
        std::size_t end = std::min(blocking.size(), i + run);
        list.reserve(end - i + exceptions.size());
        for (std::size_t j = i; j < end; ++j)
            list.push_back(*blocking[j]);
        for (const ContentRule* e : exceptions)
            list.push_back(*e);
        lists.push_back(std::move(list));
    }
    return lists;
}

namespace {

nlohmann::json rule_json(const ContentRule& rule)
{
    nlohmann::json action = { { "type", rule.action.type } };
    if (rule.action.selector)
        action["selector"] = *rule.action.selector;
    nlohmann::json trigger = { { "url-filter", rule.trigger.url_filter } };
    if (rule.trigger.url_filter_is_case_sensitive)
        trigger["url-filter-is-case-sensitive"] = *rule.trigger.url_filter_is_case_sensitive;
    auto list = [&](const char* key, const std::vector<std::string>& values) {
        if (!values.empty())
            trigger[key] = values;
    };
    list("if-domain", rule.trigger.if_domain);
    list("unless-domain", rule.trigger.unless_domain);
    list("resource-type", rule.trigger.resource_type);
    list("load-type", rule.trigger.load_type);
    list("if-top-url", rule.trigger.if_top_url);
    list("unless-top-url", rule.trigger.unless_top_url);
    return { { "action", std::move(action) }, { "trigger", std::move(trigger) } };
}

std::string dump(const nlohmann::json& j)
{
    // Selectors are checked for ASCII control characters, but a list may hold
    // bytes that are not UTF-8: those are replaced rather than failing.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string rule_to_json(const ContentRule& rule) { return dump(rule_json(rule)); }

std::string rules_to_json(std::span<const ContentRule> rules)
{
    nlohmann::json array = nlohmann::json::array();
    for (const ContentRule& r : rules)
        array.push_back(rule_json(r));
    return dump(array);
}

} // namespace velto_filters
