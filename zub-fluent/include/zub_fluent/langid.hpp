#pragma once

// Language identifiers (language, script, region, variants) and language
// negotiation. Extensions such as "-u-ca-gregory" are not part of an
// identifier and do not parse.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

namespace zub_fluent {

enum class LanguageIdentifierError { Empty, InvalidLanguage, InvalidSubtag };

// "the language identifier is empty", ...
std::string_view to_string(LanguageIdentifierError error);

class LanguageIdentifier {
public:
    LanguageIdentifier() = default; // "und"

    // Accepts "-" or "_" between subtags, any letter case; the result is canonical
    // (language lower case, script title case, region upper case, variants sorted).
    static zub_base::Result<LanguageIdentifier, LanguageIdentifierError> parse(std::string_view text);

    // Empty when undetermined.
    const std::string& language() const { return m_language; }
    const std::string& script() const { return m_script; }
    const std::string& region() const { return m_region; }
    const std::vector<std::string>& variants() const { return m_variants; }

    void set_region(std::string region) { m_region = std::move(region); }
    void clear_variants() { m_variants.clear(); }

    // Subtags compare equal, or a side used as a range leaves the subtag empty.
    bool matches(const LanguageIdentifier& other, bool self_as_range, bool other_as_range) const;

    // Adds the likely script and region ("en" gives "en-Latn-US"); answers false
    // when nothing is known about the language.
    bool maximize();

    // "und" when the language is undetermined.
    std::string to_string() const;

    bool operator==(const LanguageIdentifier&) const = default;

private:
    std::string m_language;
    std::string m_script;
    std::string m_region;
    std::vector<std::string> m_variants;
};

enum class NegotiationStrategy {
    Filtering, // every available language that matches any requested one
    Matching,  // the best available language for each requested one
    Lookup,    // the single best language, else the default
};

// Available languages in order of preference, best first. The default, when
// given, ends the list unless it is already in it (Lookup: only when nothing matched).
std::vector<LanguageIdentifier> negotiate_languages(const std::vector<LanguageIdentifier>& requested,
                                                    const std::vector<LanguageIdentifier>& available,
                                                    const std::optional<LanguageIdentifier>& default_language,
                                                    NegotiationStrategy strategy);

} // namespace zub_fluent
