// Collation by locale and matching of search queries at word starts.

#include <zub_localization/collate.hpp>

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "tls.hpp"

namespace zub_localization {

namespace collate {

std::strong_ordering compare_in(std::string_view locale, std::string_view a, std::string_view b)
{
    auto& cache = tls().collators;
    auto it = cache.find(locale);
    if (it == cache.end()) {
        std::unique_ptr<icu::Collator> made;
        if (auto icu = icu_locale(locale)) {
            UErrorCode status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(*icu, status));
            if (U_FAILURE(status))
                made.reset();
        }
        it = cache.emplace(std::string(locale), std::move(made)).first;
    }
    if (icu::Collator* collator = it->second.get()) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                   icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status))
            return r == UCOL_LESS ? std::strong_ordering::less : r == UCOL_GREATER ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::strong_ordering compare(std::string_view a, std::string_view b)
{
    return compare_in(locale().get(), a, b);
}

} // namespace collate

namespace search {

namespace {

icu::UnicodeString from_utf8(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

bool turkic(std::string_view locale)
{
    std::string_view language = locale.substr(0, locale.find_first_of("-_"));
    return language == "tr" || language == "az";
}

icu::UnicodeString folded(std::string_view locale, icu::UnicodeString text)
{
    text.foldCase(turkic(locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    return text;
}

icu::UnicodeString trimmed(const icu::UnicodeString& text)
{
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_hasBinaryProperty(text.char32At(start), UCHAR_WHITE_SPACE))
        start = text.moveIndex32(start, 1);
    while (end > start) {
        int32_t prev = text.moveIndex32(end, -1);
        if (!u_hasBinaryProperty(text.char32At(prev), UCHAR_WHITE_SPACE))
            break;
        end = prev;
    }
    return icu::UnicodeString(text, start, end - start);
}

} // namespace

std::string fold(std::string_view locale, std::string_view text)
{
    std::string out;
    folded(locale, from_utf8(text)).toUTF8String(out);
    return out;
}

bool matches_search_in(std::string_view locale, std::string_view text, std::string_view query)
{
    icu::UnicodeString needle = folded(locale, trimmed(from_utf8(query)));
    if (needle.isEmpty())
        return true;
    icu::UnicodeString haystack = from_utf8(text);

    std::vector<int32_t> starts { 0 };
    UErrorCode status = U_ZERO_ERROR;
    auto icu = icu_locale(locale);
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu ? *icu : icu::Locale::getRoot(), status));
    if (U_SUCCESS(status) && words) {
        words->setText(haystack);
        int32_t start = words->first();
        for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
            if (words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT && start != 0)
                starts.push_back(start);
        }
    }
    for (int32_t start : starts) {
        icu::UnicodeString rest(haystack, start);
        if (folded(locale, std::move(rest)).startsWith(needle))
            return true;
    }
    return false;
}

bool matches_search(std::string_view text, std::string_view query)
{
    return matches_search_in(locale().get(), text, query);
}

} // namespace search

} // namespace zub_localization
