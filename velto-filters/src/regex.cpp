#include "regex.hpp"

#include <algorithm>
#include <optional>

namespace velto_filters::detail {

namespace {

re2::RE2::Options options_for(bool match_case)
{
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_never_capture(true);
    options.set_case_sensitive(match_case);
    return options;
}

RegexVerdict verdict_of(re2::RE2::ErrorCode code)
{
    switch (code) {
    case re2::RE2::NoError:
        return RegexVerdict::Usable;
    case re2::RE2::ErrorMissingBracket:
    case re2::RE2::ErrorMissingParen:
    case re2::RE2::ErrorUnexpectedParen:
    case re2::RE2::ErrorTrailingBackslash:
    case re2::RE2::ErrorRepeatArgument:
        return RegexVerdict::Invalid; // broken in any syntax
    default:
        return RegexVerdict::Unsupported;
    }
}

// An upper bound on the instructions RE2 compiles a body it parsed into, or
// none where the body holds what cannot be bounded so (a Unicode class takes
// up to thousands). Each item counts PER_CHARACTER for every character that
// writes it, and a counted repetition multiplies what it repeats by the most
// copies it makes.
class ProgramBound {
public:
    // No construct written with ASCII characters compiles to more than this
    // many for each of them, case folding and the UTF-8 forms of a class's
    // complement included: "\W", at 27 for two, is the largest.
    static constexpr std::size_t PER_CHARACTER = 32;

    static std::optional<std::size_t> of(std::string_view body)
    {
        ProgramBound b { body };
        auto total = b.sequence(0);
        if (!total || b.m_at != body.size())
            return std::nullopt;
        return total;
    }

private:
    explicit ProgramBound(std::string_view re) : m_re(re) { }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    bool at(char c) const { return m_at < m_re.size() && m_re[m_at] == c; }

    // "{n}", "{n,}" or "{n,m}" from the "{": the most copies of its item it
    // makes, with one to spare; none for a "{" that is a literal.
    std::optional<std::size_t> repeat()
    {
        constexpr std::size_t MOST = 1000000; // counts beyond it bound nothing anyway
        std::size_t i = m_at + 1;
        std::size_t n = 0;
        std::size_t m = 0;
        bool has_n = false;
        for (; i < m_re.size() && is_digit(m_re[i]); ++i, has_n = true)
            n = std::min(MOST, n * 10 + static_cast<std::size_t>(m_re[i] - '0'));
        if (i < m_re.size() && m_re[i] == ',')
            for (++i; i < m_re.size() && is_digit(m_re[i]); ++i)
                m = std::min(MOST, m * 10 + static_cast<std::size_t>(m_re[i] - '0'));
        if (!has_n || i >= m_re.size() || m_re[i] != '}')
            return std::nullopt;
        m_at = i + 1;
        return std::max(n, m) + 2;
    }

    // A class from its "[", or none when it names a Unicode class.
    std::optional<std::size_t> character_class()
    {
        std::size_t begin = m_at++;
        if (at('^'))
            ++m_at;
        if (at(']'))
            ++m_at;
        while (m_at < m_re.size() && m_re[m_at] != ']') {
            if (m_re[m_at] == '\\') {
                if (m_at + 1 < m_re.size() && (m_re[m_at + 1] == 'p' || m_re[m_at + 1] == 'P'))
                    return std::nullopt;
                ++m_at;
            } else if (m_re[m_at] == '[' && m_at + 1 < m_re.size() && m_re[m_at + 1] == ':') {
                auto close = m_re.find(":]", m_at + 2);
                if (close == std::string_view::npos)
                    return std::nullopt;
                m_at = close + 1;
            }
            ++m_at;
        }
        if (m_at >= m_re.size())
            return std::nullopt;
        ++m_at;
        return PER_CHARACTER * (m_at - begin);
    }

    // An escape from its "\", or none for a Unicode class.
    std::optional<std::size_t> escape()
    {
        if (m_at + 1 >= m_re.size())
            return std::nullopt;
        char e = m_re[m_at + 1];
        if (e == 'p' || e == 'P')
            return std::nullopt;
        std::size_t begin = m_at;
        m_at += 2;
        if (e == 'Q') {
            auto end = m_re.find("\\E", m_at);
            m_at = end == std::string_view::npos ? m_re.size() : end + 2;
        } else if (e == 'x' && at('{')) {
            auto end = m_re.find('}', m_at);
            if (end == std::string_view::npos)
                return std::nullopt;
            m_at = end + 1;
        }
        return PER_CHARACTER * (m_at - begin);
    }

    // The items up to a ")" (within a group) or the end of the body.
    std::optional<std::size_t> sequence(int depth)
    {
        constexpr std::size_t BEYOND = std::size_t { 1 } << 40;
        std::size_t total = 0;
        std::size_t last = 0; // the item a repetition applies to, as repeated so far
        while (m_at < m_re.size()) {
            char c = m_re[m_at];
            std::optional<std::size_t> item;
            if (c == ')') {
                if (depth == 0)
                    return std::nullopt;
                return total;
            }
            if (c == '|') {
                ++m_at;
                total += 2;
                last = 0;
                continue;
            }
            if (c == '*' || c == '+' || c == '?') {
                ++m_at;
                if (at('?'))
                    ++m_at;
                total += 4;
                last += 4;
                continue;
            }
            if (c == '{') {
                if (auto copies = repeat()) {
                    if (at('?'))
                        ++m_at;
                    if (last > BEYOND / *copies)
                        return std::nullopt;
                    total += last * (*copies - 1) + 4;
                    last = last * *copies + 4;
                    continue;
                }
                ++m_at;
                item = PER_CHARACTER;
            } else if (c == '(') {
                ++m_at;
                if (at('?')) {
                    ++m_at;
                    if (at('P')) {
                        while (m_at < m_re.size() && m_re[m_at] != '>')
                            ++m_at;
                        ++m_at;
                    } else {
                        while (m_at < m_re.size() && m_re[m_at] != ':' && m_re[m_at] != ')')
                            ++m_at;
                        if (m_at >= m_re.size())
                            return std::nullopt;
                        if (m_re[m_at] == ')') {
                            // Flags for what follows: nothing to compile.
                            ++m_at;
                            last = 0;
                            continue;
                        }
                        ++m_at;
                    }
                }
                auto inner = sequence(depth + 1);
                if (!inner || !at(')'))
                    return std::nullopt;
                ++m_at;
                item = *inner + 4;
            } else if (c == '[') {
                item = character_class();
            } else if (c == '\\') {
                item = escape();
            } else if (static_cast<unsigned char>(c) < 0x80) {
                ++m_at;
                item = PER_CHARACTER;
            }
            if (!item || total > BEYOND)
                return std::nullopt;
            total += *item;
            last = *item;
        }
        if (depth > 0)
            return std::nullopt;
        return total;
    }

    std::string_view m_re;
    std::size_t m_at = 0;
};

// Far below what RE2 compiles within its default memory (over 300000
// instructions): a body bounded by this surely compiles.
constexpr std::size_t SURELY_COMPILES = 20000;

} // namespace

std::unique_ptr<re2::RE2> compile_regex(std::string_view body, bool match_case)
{
    return std::make_unique<re2::RE2>(re2::StringPiece(body.data(), body.size()), options_for(match_case));
}

RegexVerdict compiled_regex_verdict(std::string_view body, bool match_case)
{
    if (body.size() > MAX_REGEX_LENGTH)
        return RegexVerdict::Unsupported;
    return verdict_of(compile_regex(body, match_case)->error_code());
}

RegexVerdict regex_verdict(std::string_view body, bool match_case)
{
    if (body.size() > MAX_REGEX_LENGTH)
        return RegexVerdict::Unsupported;
    // RE2 parses a body before it compiles it: given no memory to compile
    // into, it answers how the parse went at a fraction of the cost, and a
    // body that parses fails for want of memory alone.
    re2::RE2::Options parse_only = options_for(match_case);
    parse_only.set_max_mem(3);
    re2::RE2 parsed(re2::StringPiece(body.data(), body.size()), parse_only);
    if (parsed.error_code() != re2::RE2::ErrorPatternTooLarge)
        return verdict_of(parsed.error_code());
    // Whether it compiles within the memory it is given: compiling a long
    // repetition costs hundreds of microseconds, asked only where it may not.
    if (auto bound = ProgramBound::of(body); bound && *bound <= SURELY_COMPILES)
        return RegexVerdict::Usable;
    return compiled_regex_verdict(body, match_case);
}

} // namespace velto_filters::detail
