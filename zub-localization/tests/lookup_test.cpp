// Fallback across catalogs, attributes, scoped keys, the pseudolocale and
// argument values.

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::on_fresh_thread;

constexpr CatalogEntry APP[] = {
    { "en", "de-and-en = English\nen-only = Only English\nmenu = Menu\n    .title = Menu title\nopen = Open\n"
            "greet = Hello { $name }\ncount = { $n ->\n [one] one item\n *[other] { $n } items\n}\n" },
    { "de", "de-and-en = Deutsch\n" },
    { "zh-CN", "de-and-en = Simplified\n" },
    { "zh-TW", "de-and-en = Traditional\n" },
};

TEST(Lookup, FallsBackFromLocaleToDevelopmentLanguageToCore)
{
    on_fresh_thread([] {
        install("en", APP);
        struct Case {
            const char* locale;
            const char* key;
            const char* expected;
            const char* why;
        };
        const Case cases[] = {
            { "de-AT", "de-and-en", "Deutsch", "language subtag of the locale" },
            { "de-AT", "en-only", "Only English", "development language" },
            { "de-AT", "zub_cancel", "Abbrechen", "core catalog in the locale" },
            { "xx", "zub_cancel", "Cancel", "core English at last" },
            { "de-AT", "nobody", "\u27E8nobody\u27E9", "missing everywhere" },
            { "zh-Hant-HK", "de-and-en", "English", "zh-Hant-HK has no alias" },
            { "zh-Hans", "de-and-en", "Simplified", "alias to zh-CN" },
            { "zh-Hant", "de-and-en", "Traditional", "alias to zh-TW" },
            { "zh-Hans", "zub_ok", "\u597D", "the core zh catalog through the language subtag" },
            { "en", "menu.title", "Menu title", "attribute" },
            { "en", "menu.missing", "\u27E8menu.missing\u27E9", "missing attribute" },
            { "en-XA", "open", "\u00D3p\u00E9n \u30FB\u30ED\u30F3\u30B0", "pseudolocale" },
            { "en-XA", "nobody", "\u27E8nobody\u27E9", "missing keys are not transformed" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(format_in(c.locale, c.key, {}), c.expected) << c.why;
    });
}

TEST(Lookup, ApplicationCatalogOverridesCoreKeys)
{
    constexpr CatalogEntry overriding[] = { { "en", "zub_cancel = Never mind\n" } };
    on_fresh_thread([&] {
        install("en", overriding);
        EXPECT_EQ(format_in("fr", "zub_cancel", {}), "Never mind") << "development-language text beats the core translation";
        EXPECT_EQ(format_in("fr", "zub_ok", {}), "OK");
    });
}

TEST(Lookup, ScopedKeysReachOnlyTheirScope)
{
    static constexpr CatalogEntry backend[] = { { "en", "quit_app = Quit {$app}\n" }, { "de", "quit_app = {$app} beenden\n" } };
    static constexpr CatalogScope scope { "zub_toolkit_appkit", "en", backend };
    on_fresh_thread([] {
        EXPECT_EQ(format_in("en", "other::x", {}), "\u27E8other::x\u27E9") << "no scopes at all";
        register_catalog(scope);
        EXPECT_EQ(strip_isolates(format_in("de", "zub_toolkit_appkit::quit_app", { { "app", into_farg("Velto") } })), "Velto beenden");
        EXPECT_EQ(format_in("en", "zub_toolkit_appkit::nothing", {}), "\u27E8zub_toolkit_appkit::nothing\u27E9");
        EXPECT_EQ(format_in("en", "other::x", {}), "\u27E8other::x\u27E9");
        EXPECT_EQ(strip_isolates(format_in("fr", "zub_toolkit_appkit::quit_app", { { "app", into_farg("Velto") } })), "Quit Velto")
            << "the scope's development language";
    });
}

TEST(Lookup, ArgumentsAndFormattingErrors)
{
    on_fresh_thread([] {
        install("en", APP);
        std::size_t lines = 0;
        zub_base::log::Observer observer([&](const zub_base::log::Record&) { ++lines; });
        EXPECT_EQ(format_in("en", "greet", {}), "Hello \u2068{$name}\u2069") << "the runtime's fallback, nothing logged";
        EXPECT_EQ(format_in("en", "greet", { { "name", into_farg("A") }, { "name", into_farg("B") } }), "Hello \u2068B\u2069")
            << "the later argument wins";
        EXPECT_EQ(format_in("en", "count", { { "n", into_farg(1) } }), "one item");
        EXPECT_EQ(strip_isolates(format_in("en", "count", { { "n", into_farg(1234.5) } })), "1,234.5 items");
        EXPECT_EQ(strip_isolates(format_in("en", "zub_about_version", { { "version", into_farg("2.0.0") } })), "Version 2.0.0");
        EXPECT_EQ(lines, 0u);
    });
}

TEST(Lookup, SignalArgumentsAreFollowedByReactions)
{
    on_fresh_thread([] {
        install("en", APP);
        auto name = zub_reactive::Signal<std::string>::global("Ana");
        auto n = zub_reactive::Signal<std::int64_t>::global(1);
        std::vector<std::string> seen;
        zub_reactive::Effect::create([&] {
            seen.push_back(strip_isolates(format_in(locale().get(), "greet", { { "name", into_farg(name) } })) + " / "
                           + strip_isolates(format_in("en", "count", { { "n", into_farg(n) } })));
        });
        name.set("Bo");
        zub_reactive::flush_sync();
        n.set(3);
        zub_reactive::flush_sync();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], "Hello Ana / one item");
        EXPECT_EQ(seen[1], "Hello Bo / one item");
        EXPECT_EQ(seen[2], "Hello Bo / 3 items");
    });
}

TEST(Pseudolocalize, AccentsVowelsEverywhere)
{
    EXPECT_EQ(pseudolocalize("Say YOU"), "S\u00E1\u00FD \u00DD\u00D3\u00DA \u30FB\u30ED\u30F3\u30B0");
    EXPECT_EQ(pseudolocalize(""), " \u30FB\u30ED\u30F3\u30B0");
    EXPECT_EQ(strip_isolates("a\u2068b\u2069c\u2067"), "abc\u2067");
}

} // namespace
} // namespace zub_localization
