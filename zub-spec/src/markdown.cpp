#include <zub_spec/markdown.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>

#include <zub_base/utf8.hpp>
#include <zub_spec/styled.hpp>

#include "detail.hpp"

namespace zub_spec::markdown {

namespace {

// Span flags, carried down the recursion.
constexpr std::uint32_t STRONG = 1u << 0;
constexpr std::uint32_t EMPHASIS = 1u << 8;
constexpr std::uint32_t CODE = 1u << 16;
constexpr std::uint32_t STRIKETHROUGH = 1u << 24;
constexpr std::uint32_t STYLE_BITS = STRONG | EMPHASIS | CODE | STRIKETHROUGH;

constexpr zub_geometry::Color LINK_COLOR { 0.0, 0.478, 1.0, 1.0 };

constexpr bool is_ascii_punctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

using Link = std::optional<std::string>;

class Parser {
public:
    Parser(std::string_view source, const TextFontKind& base) : m_source(source), m_base(base)
    {
        m_out.reserve(source.size());
    }

    Parsed run() &&
    {
        parse_inline(0, std::nullopt, {});
        // Two spans can meet with one style ("**a****b**"); a stretch of one
        // style is one run.
        return { std::move(m_out), coalesce_runs(std::move(m_runs), m_base) };
    }

private:
    // Parses until `closer` (none when empty) or the end of the source;
    // answers whether the closer was found.
    bool parse_inline(std::uint32_t flags, const Link& link, std::string_view closer)
    {
        std::size_t pending = m_out.size();
        bool found = false;
        while (m_pos < m_source.size()) {
            if (!closer.empty() && m_source.substr(m_pos).starts_with(closer)) {
                m_pos += closer.size();
                found = true;
                break;
            }
            const char c = m_source[m_pos];
            const char next = m_pos + 1 < m_source.size() ? m_source[m_pos + 1] : '\0';
            // Escapes hold inside code spans too, so a code span can show a backquote.
            if (c == '\\' && m_pos + 1 < m_source.size() && is_ascii_punctuation(next)) {
                m_out.push_back(next);
                m_pos += 2;
                continue;
            }
            bool opened = false;
            if (!(flags & CODE)) {
                if (c == '*' || c == '_') {
                    if (next == c)
                        opened = nested(pending, flags, link, (flags & (EMPHASIS | STRIKETHROUGH)) | STRONG,
                            m_source.substr(m_pos, 2));
                    else
                        opened = nested(pending, flags, link, (flags & (STRONG | STRIKETHROUGH)) | EMPHASIS,
                            m_source.substr(m_pos, 1));
                } else if (c == '`') {
                    opened = nested(pending, flags, link, flags | CODE, "`");
                } else if (c == '~' && next == '~') {
                    opened = nested(pending, flags, link, flags | STRIKETHROUGH, "~~");
                } else if (c == '[') {
                    opened = try_link(pending, flags, link);
                }
            }
            if (!opened)
                append_character();
        }
        if (m_out.size() > pending && (link || (flags & STYLE_BITS)))
            m_runs.push_back(make_run(pending, m_out.size(), flags, link));
        return found;
    }

    // Opens a span whose opener equals its closer.
    bool nested(std::size_t& pending, std::uint32_t outer, const Link& link, std::uint32_t flags,
        std::string_view closer)
    {
        if (!may_open())
            return false;
        const Checkpoint saved = checkpoint();
        m_pos += closer.size();
        ++m_depth;
        const bool closed = parse_inline(flags, link, closer);
        --m_depth;
        if (!closed) {
            give_up(saved);
            return false;
        }
        flush_range(pending, saved.out, outer & ~CODE, link);
        pending = m_out.size();
        return true;
    }

    bool try_link(std::size_t& pending, std::uint32_t flags, const Link& link)
    {
        if (!may_open())
            return false;
        // A plain byte scan: escapes and code spans do not hide these.
        const std::size_t label_end
            = m_pos + 1 < m_source.size() ? m_source.find(']', m_pos + 1) : std::string_view::npos;
        if (label_end == std::string_view::npos || label_end + 2 >= m_source.size() || m_source[label_end + 1] != '(') {
            remember_failure();
            return false;
        }
        const std::size_t address_start = label_end + 2;
        const std::size_t address_end = m_source.find(')', address_start);
        if (address_end == std::string_view::npos) {
            remember_failure();
            return false;
        }
        // A link inside a link label keeps the outer address.
        const Link address = link
            ? link
            : Link(std::string(detail::trim_white_space(m_source.substr(address_start, address_end - address_start))));
        const Checkpoint saved = checkpoint();
        m_pos += 1;
        ++m_depth;
        const bool closed = parse_inline(flags & ~CODE, address, "]");
        --m_depth;
        // The label must end at the bracket that the scan found: closing at a
        // later one would drop or repeat the text between the two.
        if (!closed || m_pos != label_end + 1) {
            give_up(saved);
            return false;
        }
        m_pos = address_end + 1;
        flush_range(pending, saved.out, flags, link);
        pending = m_out.size();
        return true;
    }

    // Emits the text before a span; inner spans emitted their runs first, so
    // this one goes in front of them.
    void flush_range(std::size_t from, std::size_t to, std::uint32_t flags, const Link& link)
    {
        if (from >= to || !(link || (flags & STYLE_BITS)))
            return;
        const auto at = std::find_if(m_runs.begin(), m_runs.end(), [&](const TextRun& run) { return run.start >= to; });
        m_runs.insert(at, make_run(from, to, flags, link));
    }

    TextRun make_run(std::size_t from, std::size_t to, std::uint32_t flags, const Link& link) const
    {
        TextRun run;
        run.start = from;
        run.end = to;
        if (link)
            run.color = LINK_COLOR;
        run.font.kind = m_base;
        run.font.italic = (flags & EMPHASIS) != 0;
        run.font.monospaced = (flags & CODE) != 0;
        if (flags & STRONG)
            run.font.weight = FontWeight::Bold;
        run.link = link;
        run.strikethrough = (flags & STRIKETHROUGH) != 0;
        run.underline = link ? Underline::Single : Underline::None;
        return run;
    }

    void append_character()
    {
        const std::size_t from = m_pos;
        (void)zub_base::utf8::decode(m_source, m_pos); // a malformed byte is copied alone
        m_out.append(m_source.substr(from, m_pos - from));
    }

    struct Checkpoint {
        std::size_t out;
        std::size_t pos;
        std::size_t runs;
    };

    Checkpoint checkpoint() const { return { m_out.size(), m_pos, m_runs.size() }; }

    // Undoes a span that did not close.
    void give_up(const Checkpoint& saved)
    {
        m_out.resize(saved.out);
        m_runs.resize(saved.runs);
        m_pos = saved.pos;
        remember_failure();
    }

    // Whether an opener closes depends only on its position (the nesting
    // limit aside), so a failure is remembered: retrying each unmatched opener
    // from every enclosing one would otherwise take exponential time.
    void remember_failure()
    {
        if (m_failed.empty())
            m_failed.resize(m_source.size());
        m_failed[m_pos] = true;
    }

    bool may_open() const
    {
        return m_depth < MAX_NESTING && (m_failed.empty() || !m_failed[m_pos]);
    }

    std::string_view m_source;
    const TextFontKind& m_base;
    std::string m_out;
    std::vector<TextRun> m_runs;
    std::size_t m_pos = 0;
    std::size_t m_depth = 0;
    std::vector<bool> m_failed; // per source position: the opener there does not close
};

} // namespace

Parsed parse(std::string_view source, const TextFontKind& base)
{
    return Parser(source, base).run();
}

} // namespace zub_spec::markdown
