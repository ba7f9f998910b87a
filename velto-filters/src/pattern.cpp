#include "pattern.hpp"

#include <cstring>

#include "hashing.hpp"

namespace velto_filters::detail {

namespace {

constexpr std::size_t NPOS = std::string_view::npos;

// Matches one "*"-free segment at `pos`; answers where it ends, or NPOS.
std::size_t segment_at(std::string_view segment, std::string_view text, std::size_t pos)
{
    for (char c : segment) {
        if (c == '^') {
            if (pos == text.size())
                continue; // the end of the address counts as a separator
            if (!is_separator(text[pos]))
                return NPOS;
            ++pos;
            continue;
        }
        if (pos >= text.size() || text[pos] != c)
            return NPOS;
        ++pos;
    }
    return pos;
}

// Leftmost match of a segment at or after `from`: as the rest of the pattern
// only needs room after it, the leftmost end is always the best choice.
std::size_t search_segment(std::string_view segment, std::string_view text, std::size_t from, std::size_t& end)
{
    if (segment.empty()) {
        end = from;
        return from;
    }
    char first = segment[0];
    for (std::size_t pos = from; pos <= text.size(); ++pos) {
        if (first != '^') {
            const void* hit = pos < text.size() ? std::memchr(text.data() + pos, first, text.size() - pos) : nullptr;
            if (!hit)
                return NPOS;
            pos = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        }
        std::size_t e = segment_at(segment, text, pos);
        if (e != NPOS) {
            end = e;
            return pos;
        }
    }
    return NPOS;
}

bool is_regex_meta(char c)
{
    switch (c) {
    case '.': case '*': case '+': case '?': case '(': case ')': case '[': case ']':
    case '{': case '}': case '|': case '^': case '$': case '\\':
        return true;
    default:
        return false;
    }
}

bool is_quantifier(char c) { return c == '?' || c == '*' || c == '+' || c == '{'; }
bool is_optional_quantifier(char c) { return c == '?' || c == '*' || c == '{'; }

} // namespace

bool glob_match(std::string_view pattern, std::string_view text, std::size_t start, bool anchored_start,
                bool anchored_end)
{
    if (start > text.size())
        return false;
    std::size_t pos = start;
    bool first = true;
    while (true) {
        std::size_t star = pattern.find('*');
        std::string_view segment = pattern.substr(0, star);
        bool last = star == NPOS;
        if (first && anchored_start) {
            std::size_t e = segment_at(segment, text, pos);
            if (e == NPOS)
                return false;
            if (last)
                return !anchored_end || e == text.size();
            pos = e;
        } else if (last && anchored_end) {
            // The final segment has to end at the end of the address.
            for (std::size_t p = text.size() + 1; p-- > pos;)
                if (segment_at(segment, text, p) == text.size())
                    return true;
            return false;
        } else {
            std::size_t e = 0;
            if (search_segment(segment, text, pos, e) == NPOS)
                return false;
            if (last)
                return true;
            pos = e;
        }
        first = false;
        pattern.remove_prefix(star + 1);
    }
}

void pattern_tokens(std::string_view pattern, bool anchored_start, bool anchored_end,
                    std::vector<std::string_view>& tokens)
{
    tokens.clear();
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (!is_token_char(pattern[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < pattern.size() && is_token_char(pattern[j]))
            ++j;
        bool start_ok = i > 0 ? pattern[i - 1] != '*' : anchored_start;
        bool end_ok = j < pattern.size() ? pattern[j] != '*' : anchored_end;
        if (start_ok && end_ok)
            tokens.push_back(pattern.substr(i, j - i));
        i = j;
    }
}

std::vector<std::string> regex_tokens(std::string_view re)
{
    // Alternation at the top level can make any part optional.
    {
        int depth = 0;
        bool in_class = false;
        for (std::size_t i = 0; i < re.size(); ++i) {
            char c = re[i];
            if (c == '\\') {
                ++i;
                continue;
            }
            if (in_class) {
                if (c == ']')
                    in_class = false;
                continue;
            }
            if (c == '[')
                in_class = true;
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (c == '|' && depth == 0)
                return {};
        }
    }

    // Atoms at the top level: a literal run of token characters counts only
    // between two literal non-token characters (or the anchors), none of them
    // optional, so that the run is a whole token of any matching address.
    struct Atom {
        enum Kind { Literal, Other, Start, End } kind;
        char c;
        bool quantified;
        bool optional;
    };
    std::vector<Atom> atoms;
    atoms.push_back({ Atom::Other, 0, false, false });
    int depth = 0;
    for (std::size_t i = 0; i < re.size(); ++i) {
        char c = re[i];
        Atom atom { Atom::Other, 0, false, false };
        if (c == '\\') {
            if (i + 1 >= re.size())
                return {};
            char e = re[++i];
            if (!is_token_char(e) && e != '_' && static_cast<unsigned char>(e) < 0x80)
                atom = { Atom::Literal, e, false, false };
        } else if (c == '[') {
            // Skip the class.
            std::size_t j = i + 1;
            if (j < re.size() && re[j] == '^')
                ++j;
            if (j < re.size() && re[j] == ']')
                ++j;
            while (j < re.size() && re[j] != ']') {
                if (re[j] == '\\')
                    ++j;
                ++j;
            }
            i = j;
        } else if (c == '(') {
            int d = 1;
            std::size_t j = i + 1;
            bool in_class = false;
            for (; j < re.size() && d > 0; ++j) {
                if (re[j] == '\\') {
                    ++j;
                    continue;
                }
                if (in_class) {
                    if (re[j] == ']')
                        in_class = false;
                } else if (re[j] == '[') {
                    in_class = true;
                } else if (re[j] == '(') {
                    ++d;
                } else if (re[j] == ')') {
                    --d;
                }
            }
            i = j - 1;
        } else if (c == '^' && i == 0) {
            atom = { Atom::Start, 0, false, false };
        } else if (c == '$' && i + 1 == re.size()) {
            atom = { Atom::End, 0, false, false };
        } else if (!is_regex_meta(c) && static_cast<unsigned char>(c) < 0x80) {
            atom = { Atom::Literal, c, false, false };
        } else if (is_quantifier(c)) {
            if (atoms.size() > 1) {
                atoms.back().quantified = true;
                atoms.back().optional = atoms.back().optional || is_optional_quantifier(c);
            }
            if (c == '{') {
                auto close = re.find('}', i);
                if (close == std::string_view::npos)
                    return {};
                i = close;
            }
            if (i + 1 < re.size() && re[i + 1] == '?')
                ++i; // lazy form
            continue;
        }
        atoms.push_back(atom);
    }
    (void)depth;
    atoms.push_back({ Atom::Other, 0, false, false });

    auto bounds = [](const Atom& a) {
        if (a.kind == Atom::Start || a.kind == Atom::End)
            return true;
        return a.kind == Atom::Literal && !is_token_char(a.c) && !a.optional;
    };
    std::vector<std::string> tokens;
    for (std::size_t i = 1; i + 1 < atoms.size();) {
        if (!(atoms[i].kind == Atom::Literal && is_token_char(atoms[i].c))) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool clean = true;
        while (j + 1 < atoms.size() && atoms[j].kind == Atom::Literal && is_token_char(atoms[j].c)) {
            if (atoms[j].quantified)
                clean = false;
            ++j;
        }
        if (clean && bounds(atoms[i - 1]) && !atoms[i - 1].quantified && bounds(atoms[j])) {
            std::string token;
            for (std::size_t k = i; k < j; ++k)
                token.push_back(ascii_lower(atoms[k].c));
            tokens.push_back(std::move(token));
        }
        i = j;
    }
    return tokens;
}

} // namespace velto_filters::detail
