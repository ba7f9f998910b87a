#include <gtest/gtest.h>

#include <velto_model/title.hpp>

using velto_model::title::shown;

namespace {

// Visible stand-ins for the invisible controls.
const std::string FSI = "\u2068", PDI = "\u2069", RLO = "\u202E", PDF = "\u202C", LRE = "\u202A", RLI = "\u2067";

std::string isolated(const std::string& text) { return FSI + text + PDI; }

} // namespace

TEST(ShownTitle, ControlsAreNeutralisedAndARightToLeftTitleIsIsolated)
{
    struct Case {
        std::string title, shown;
        const char* why;
    };
    const Case cases[] = {
        { "Page A", "Page A", "left-to-right text needs nothing" },
        { "", "", "empty" },
        { RLO + "gnp.exe" + PDF + " evil", "gnp.exe evil", "a closed override is not applied either" },
        { RLO + "gnp.exe", "gnp.exe", "an override left open is dropped" },
        { "evil " + PDF + "x", "evil x", "a closer without an opener is dropped" },
        { LRE + "a" + RLI + "b" + PDF + "c", "abc", "embeddings and isolates, open or closed" },
        { RLI + "b" + LRE + "c" + PDI + "d", "bcd", "an isolate a page closes is dropped with its closer" },
        { "\u202B\u202D\u2066x\u2068\u2069", "x", "every explicit control of the range" },
        { RLO + "\xD7\xA9" + PDF, isolated("\xD7\xA9"), "right-to-left letters stay, isolated by the browser alone" },
        { "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", isolated("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"),
          "right-to-left letters are isolated" },
        { std::string("a\0b", 3), "a\uFFFDb", "a NUL cannot cut the title" },
        { "a\x1B[31mb\xC2\x85"
          "c",
          "a\uFFFD[31mb\uFFFDc", "C0 and C1 controls" },
        { "line\none\ttab", "line one tab", "breaks and tabs are spaces" },
        { "bad \xFF byte", "bad \uFFFD byte", "not UTF-8" },
        { "a\u200Fb", isolated("a\u200Fb"), "a right-to-left mark is kept, isolated" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.title), c.shown) << c.why;
}
