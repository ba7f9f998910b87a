#include <zub_spec/symbol.hpp>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace zub_spec;

namespace {

Symbol symbol_at(std::size_t i) { return static_cast<Symbol>(i); }

// Reads SVG path data and checks that it is well formed and that every point
// the path passes through lies on the 24 × 24 grid. Answers an error text, or
// the empty text when the data is sound.
class PathChecker {
public:
    explicit PathChecker(std::string_view d) : m_d(d) {}

    std::string check()
    {
        skip_separators();
        if (m_pos < m_d.size() && m_d[m_pos] != 'M' && m_d[m_pos] != 'm')
            return "does not start with a move";
        char command = 0;
        while (skip_separators(), m_pos < m_d.size()) {
            char c = m_d[m_pos];
            if (std::isalpha(static_cast<unsigned char>(c))) {
                command = c;
                ++m_pos;
                if (c == 'z' || c == 'Z') {
                    m_x = m_start_x, m_y = m_start_y;
                    continue;
                }
            } else if (command == 0 || command == 'z' || command == 'Z') {
                return "number without a command at " + std::to_string(m_pos);
            }
            if (auto error = segment(command); !error.empty())
                return error;
            // Coordinates after a move are implicit lines.
            if (command == 'M')
                command = 'L';
            else if (command == 'm')
                command = 'l';
        }
        return "";
    }

private:
    std::string segment(char command)
    {
        bool relative = std::islower(static_cast<unsigned char>(command));
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        double v[7];
        int count = 0;
        switch (upper) {
        case 'M': case 'L': case 'T': count = 2; break;
        case 'H': case 'V': count = 1; break;
        case 'S': case 'Q': count = 4; break;
        case 'C': count = 6; break;
        case 'A': count = 7; break;
        default: return std::string("unknown command ") + command;
        }
        for (int i = 0; i < count; ++i) {
            skip_separators();
            bool flag = upper == 'A' && (i == 3 || i == 4);
            auto number = flag ? read_flag() : read_number();
            if (!number)
                return std::string("bad argument ") + std::to_string(i) + " of " + command + " at " +
                       std::to_string(m_pos);
            v[i] = *number;
        }
        double x = m_x, y = m_y;
        if (upper == 'H')
            x = relative ? m_x + v[0] : v[0];
        else if (upper == 'V')
            y = relative ? m_y + v[0] : v[0];
        else {
            x = relative ? m_x + v[count - 2] : v[count - 2];
            y = relative ? m_y + v[count - 1] : v[count - 1];
        }
        const double slack = 1e-9;
        if (x < -slack || x > 24 + slack || y < -slack || y > 24 + slack)
            return "point (" + std::to_string(x) + ", " + std::to_string(y) + ") leaves the grid";
        m_x = x, m_y = y;
        if (upper == 'M')
            m_start_x = x, m_start_y = y;
        return "";
    }

    void skip_separators()
    {
        while (m_pos < m_d.size() && (m_d[m_pos] == ' ' || m_d[m_pos] == ','))
            ++m_pos;
    }

    std::optional<double> read_flag()
    {
        if (m_pos < m_d.size() && (m_d[m_pos] == '0' || m_d[m_pos] == '1'))
            return m_d[m_pos++] - '0';
        return std::nullopt;
    }

    // [sign] digits [. digits] or [sign] . digits
    std::optional<double> read_number()
    {
        std::size_t begin = m_pos;
        if (m_pos < m_d.size() && (m_d[m_pos] == '-' || m_d[m_pos] == '+'))
            ++m_pos;
        std::size_t digits = 0;
        while (m_pos < m_d.size() && std::isdigit(static_cast<unsigned char>(m_d[m_pos])))
            ++m_pos, ++digits;
        if (m_pos < m_d.size() && m_d[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_d.size() && std::isdigit(static_cast<unsigned char>(m_d[m_pos])))
                ++m_pos, ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return std::strtod(std::string(m_d.substr(begin, m_pos - begin)).c_str(), nullptr);
    }

    std::string_view m_d;
    std::size_t m_pos = 0;
    double m_x = 0, m_y = 0, m_start_x = 0, m_start_y = 0;
};

TEST(SymbolTableTest, OrderNamesAndPlatformNames)
{
    const struct {
        Symbol symbol;
        const char* name;
        const char* platform;
    } table[] = {
        { Symbol::Add, "Add", "plus" },
        { Symbol::Remove, "Remove", "minus" },
        { Symbol::Delete, "Delete", "trash" },
        { Symbol::Edit, "Edit", "pencil" },
        { Symbol::New, "New", "square.and.pencil" },
        { Symbol::Open, "Open", "folder" },
        { Symbol::Save, "Save", "square.and.arrow.down" },
        { Symbol::Print, "Print", "printer" },
        { Symbol::Refresh, "Refresh", "arrow.clockwise" },
        { Symbol::Search, "Search", "magnifyingglass" },
        { Symbol::Share, "Share", "square.and.arrow.up" },
        { Symbol::Settings, "Settings", "gearshape" },
        { Symbol::Info, "Info", "info.circle" },
        { Symbol::Star, "Star", "star" },
        { Symbol::Bookmark, "Bookmark", "bookmark" },
        { Symbol::Back, "Back", "chevron.backward" },
        { Symbol::Forward, "Forward", "chevron.forward" },
        { Symbol::Up, "Up", "chevron.up" },
        { Symbol::Down, "Down", "chevron.down" },
        { Symbol::Home, "Home", "house" },
        { Symbol::Sidebar, "Sidebar", "sidebar.leading" },
        { Symbol::Filter, "Filter", "line.3.horizontal.decrease" },
        { Symbol::Sort, "Sort", "arrow.up.arrow.down" },
        { Symbol::More, "More", "ellipsis" },
        { Symbol::Play, "Play", "play.fill" },
        { Symbol::Pause, "Pause", "pause.fill" },
        { Symbol::Stop, "Stop", "stop.fill" },
        { Symbol::Camera, "Camera", "camera" },
        { Symbol::Code, "Code", "chevron.left.forwardslash.chevron.right" },
        { Symbol::Light, "Light", "sun.max" },
        { Symbol::Dark, "Dark", "moon" },
        { Symbol::Auto, "Auto", "circle.lefthalf.filled" },
        { Symbol::ZoomIn, "ZoomIn", "plus.magnifyingglass" },
        { Symbol::ZoomOut, "ZoomOut", "minus.magnifyingglass" },
        { Symbol::ZoomReset, "ZoomReset", "1.magnifyingglass" },
        { Symbol::Undo, "Undo", "arrow.uturn.backward" },
        { Symbol::Redo, "Redo", "arrow.uturn.forward" },
        { Symbol::Copy, "Copy", "doc.on.doc" },
        { Symbol::Cut, "Cut", "scissors" },
        { Symbol::Paste, "Paste", "doc.on.clipboard" },
        { Symbol::Mail, "Mail", "envelope" },
        { Symbol::Folder, "Folder", "folder" },
        { Symbol::Document, "Document", "doc" },
        { Symbol::Check, "Check", "checkmark" },
        { Symbol::Close, "Close", "xmark" },
        { Symbol::Warning, "Warning", "exclamationmark.triangle" },
        { Symbol::Rectangle, "Rectangle", "rectangle" },
        { Symbol::Oval, "Oval", "oval" },
        { Symbol::Circle, "Circle", "circle" },
        { Symbol::CircleFilled, "CircleFilled", "circle.fill" },
        { Symbol::Line, "Line", "line.diagonal" },
        { Symbol::Group, "Group", "square.on.square" },
        { Symbol::Ungroup, "Ungroup", "square.on.square.dashed" },
        { Symbol::Text, "Text", "textformat" },
        { Symbol::Location, "Location", "location" },
        { Symbol::Tabs, "Tabs", "square.on.square" },
        { Symbol::Book, "Book", "book" },
        { Symbol::History, "History", "clock.arrow.circlepath" },
    };
    ASSERT_EQ(std::size(table), SYMBOL_COUNT);
    for (std::size_t i = 0; i < SYMBOL_COUNT; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(table[i].symbol), i) << table[i].name;
        EXPECT_EQ(symbol_name(table[i].symbol), table[i].name);
        EXPECT_EQ(symbol_from_name(table[i].name), table[i].symbol);
        EXPECT_EQ(sf_symbol_name(table[i].symbol), table[i].platform) << table[i].name;
    }
    EXPECT_EQ(symbol_from_name("add"), std::nullopt);
}

TEST(SymbolOutlineTest, TheCheckerRejectsBrokenData)
{
    const struct {
        const char* d;
        bool sound;
    } cases[] = {
        { "M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z", true },
        { "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4z", true },
        { "M3 3 1.5.5z", true },
        { "L3 3z", false },        // no move first
        { "M3 3h30z", false },     // leaves the grid
        { "M3 3a1 1 0 2 0 4 4z", false }, // a flag must be 0 or 1
        { "M3 3l4z", false },      // a point cut short
        { "M3 3X4 4z", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathChecker(c.d).check().empty(), c.sound) << c.d;
}

TEST(SymbolOutlineTest, WhichSymbolsHaveOutlines)
{
    EXPECT_EQ(outline_path(Symbol::Add), "M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z");
    EXPECT_EQ(outline_path(Symbol::Remove), "M5 11h14v2H5z");
    EXPECT_EQ(outline_path(Symbol::Text), "");
    for (Symbol none : { Symbol::Tabs, Symbol::Book, Symbol::History }) {
        EXPECT_EQ(outline_path(none), std::nullopt) << symbol_name(none);
        EXPECT_EQ(outline_svg(none), std::nullopt) << symbol_name(none);
    }
    for (std::size_t i = 0; i <= static_cast<std::size_t>(Symbol::Location); ++i) {
        auto path = outline_path(symbol_at(i));
        ASSERT_TRUE(path.has_value()) << symbol_name(symbol_at(i));
        EXPECT_EQ(path->empty(), symbol_at(i) == Symbol::Text) << symbol_name(symbol_at(i));
    }
}

TEST(SymbolOutlineTest, EveryOutlineIsSoundPathDataOnTheGrid)
{
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < SYMBOL_COUNT; ++i) {
        auto path = outline_path(symbol_at(i));
        if (!path || path->empty())
            continue;
        EXPECT_EQ(PathChecker(*path).check(), "") << symbol_name(symbol_at(i));
        EXPECT_EQ(path->back(), 'z') << symbol_name(symbol_at(i)) << " leaves its last shape open";
        // A repeated outline is a row of the table out of place.
        EXPECT_TRUE(seen.insert(*path).second) << symbol_name(symbol_at(i)) << " repeats another outline";
    }
}

TEST(SymbolOutlineTest, SvgDocuments)
{
    EXPECT_EQ(outline_svg(Symbol::Remove),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill-rule="evenodd" d="M5 11h14v2H5z"/></svg>)");
    EXPECT_EQ(outline_svg(Symbol::Text),
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill-rule="evenodd" d=""/></svg>)");
    for (std::size_t i = 0; i < SYMBOL_COUNT; ++i) {
        auto svg = outline_svg(symbol_at(i));
        auto path = outline_path(symbol_at(i));
        ASSERT_EQ(svg.has_value(), path.has_value());
        if (svg) {
            EXPECT_NE(svg->find("d=\"" + std::string(*path) + "\"/>"), std::string::npos) << symbol_name(symbol_at(i));
        }
    }
}

} // namespace
