#include <zub_fluent/langid.hpp>

#include <algorithm>

#include <unicode/locid.h>

namespace zub_fluent {

namespace {

bool all_of(std::string_view s, bool (*pred)(char))
{
    return std::all_of(s.begin(), s.end(), pred);
}

bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool alnum(char c) { return alpha(c) || digit(c); }

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool subtag_matches(const std::string& a, const std::string& b, bool a_range, bool b_range)
{
    return a == b || (a_range && a.empty()) || (b_range && b.empty());
}

} // namespace

std::string_view to_string(LanguageIdentifierError error)
{
    switch (error) {
    case LanguageIdentifierError::Empty: return "the language identifier is empty";
    case LanguageIdentifierError::InvalidLanguage: return "the language subtag is not valid";
    case LanguageIdentifierError::InvalidSubtag: return "a subtag of the language identifier is not valid";
    }
    return "the language identifier is not valid";
}

zub_base::Result<LanguageIdentifier, LanguageIdentifierError> LanguageIdentifier::parse(std::string_view text)
{
    if (text.empty())
        return zub_base::Err { LanguageIdentifierError::Empty };
    std::vector<std::string_view> subtags;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-' || text[i] == '_') {
            subtags.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }

    LanguageIdentifier id;
    std::string_view language = subtags[0];
    bool language_ok = all_of(language, alpha) && (language.size() == 2 || language.size() == 3 || (language.size() >= 5 && language.size() <= 8));
    if (!language_ok)
        return zub_base::Err { LanguageIdentifierError::InvalidLanguage };
    id.m_language = lower(language);
    if (id.m_language == "und")
        id.m_language.clear();

    std::size_t i = 1;
    if (i < subtags.size() && subtags[i].size() == 4 && all_of(subtags[i], alpha)) {
        id.m_script = lower(subtags[i]);
        id.m_script[0] = upper(id.m_script.substr(0, 1))[0];
        ++i;
    }
    if (i < subtags.size() && ((subtags[i].size() == 2 && all_of(subtags[i], alpha)) || (subtags[i].size() == 3 && all_of(subtags[i], digit)))) {
        id.m_region = upper(subtags[i]);
        ++i;
    }
    for (; i < subtags.size(); ++i) {
        std::string_view v = subtags[i];
        bool variant = all_of(v, alnum) && ((v.size() >= 5 && v.size() <= 8) || (v.size() == 4 && digit(v[0])));
        if (!variant)
            return zub_base::Err { LanguageIdentifierError::InvalidSubtag };
        id.m_variants.push_back(lower(v));
    }
    std::sort(id.m_variants.begin(), id.m_variants.end());
    id.m_variants.erase(std::unique(id.m_variants.begin(), id.m_variants.end()), id.m_variants.end());
    return id;
}

bool LanguageIdentifier::matches(const LanguageIdentifier& other, bool self_as_range, bool other_as_range) const
{
    bool variants_match = m_variants == other.m_variants || (self_as_range && m_variants.empty()) || (other_as_range && other.m_variants.empty());
    return subtag_matches(m_language, other.m_language, self_as_range, other_as_range)
        && subtag_matches(m_script, other.m_script, self_as_range, other_as_range)
        && subtag_matches(m_region, other.m_region, self_as_range, other_as_range) && variants_match;
}

bool LanguageIdentifier::maximize()
{
    std::string tag = m_language.empty() ? "und" : m_language;
    if (!m_script.empty())
        tag += "-" + m_script;
    if (!m_region.empty())
        tag += "-" + m_region;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status))
        return false;
    locale.addLikelySubtags(status);
    if (U_FAILURE(status))
        return false;
    std::string language = locale.getLanguage();
    std::string script = locale.getScript();
    std::string region = locale.getCountry();
    bool changed = language != m_language || script != m_script || region != m_region;
    if (language.empty() || !changed)
        return false;
    m_language = language;
    m_script = script;
    m_region = region;
    return true;
}

std::string LanguageIdentifier::to_string() const
{
    std::string out = m_language.empty() ? "und" : m_language;
    for (const auto* part : { &m_script, &m_region }) {
        if (!part->empty())
            out += "-" + *part;
    }
    for (const auto& variant : m_variants)
        out += "-" + variant;
    return out;
}

std::vector<LanguageIdentifier> negotiate_languages(const std::vector<LanguageIdentifier>& requested,
                                                    const std::vector<LanguageIdentifier>& available,
                                                    const std::optional<LanguageIdentifier>& default_language,
                                                    NegotiationStrategy strategy)
{
    std::vector<LanguageIdentifier> result;
    std::vector<bool> taken(available.size(), false);

    // Answers true when the search should stop for this requested language.
    auto take_matches = [&](const LanguageIdentifier& wanted, bool available_as_range, bool wanted_as_range) {
        bool found = false;
        for (std::size_t i = 0; i < available.size(); ++i) {
            if (taken[i] || !available[i].matches(wanted, available_as_range, wanted_as_range))
                continue;
            taken[i] = true;
            result.push_back(available[i]);
            found = true;
            if (strategy != NegotiationStrategy::Filtering)
                return true;
        }
        return found && strategy != NegotiationStrategy::Filtering;
    };

    for (const auto& wanted : requested) {
        // An exact match, then an available language used as a range ("en" for "en-US").
        if (take_matches(wanted, false, false) || take_matches(wanted, true, false)) {
            if (strategy == NegotiationStrategy::Lookup)
                break;
            continue;
        }
        // The likely form of the request ("en" stands for "en-Latn-US").
        LanguageIdentifier likely = wanted;
        bool stop = likely.maximize() && take_matches(likely, true, false);
        // Without variants, then any region of the same language and script.
        if (!stop) {
            likely.clear_variants();
            stop = take_matches(likely, true, true);
        }
        if (!stop) {
            likely.set_region({});
            stop = take_matches(likely, true, true);
        }
        if (stop && strategy == NegotiationStrategy::Lookup)
            break;
    }

    if (default_language) {
        bool present = std::find(result.begin(), result.end(), *default_language) != result.end();
        if (strategy == NegotiationStrategy::Lookup ? result.empty() : !present)
            result.push_back(*default_language);
    }
    return result;
}

} // namespace zub_fluent
