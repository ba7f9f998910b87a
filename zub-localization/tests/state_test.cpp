// Locale choice at installation, launch locales, scopes and catalog warnings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>

#include "fresh_thread.hpp"

namespace zub_localization {
namespace {

using testing::EnvGuard;
using testing::on_fresh_thread;

constexpr CatalogEntry APP[] = {
    { "en", "hello = Hello\nonly-en = English only\n" },
    { "de", "hello = Hallo\n" },
    { "pt-BR", "hello = Olá\n" },
};

std::string chosen_after_install(std::vector<std::string> launch, std::span<const CatalogEntry> catalogs, std::string dev = "en")
{
    std::string chosen;
    on_fresh_thread([&] {
        set_launch_locales(launch);
        install(dev, catalogs);
        chosen = locale().get_untracked();
    });
    return chosen;
}

TEST(LocaleChoice, FirstQualifyingLaunchLocaleWins)
{
    EnvGuard env("ZUB_LOCALE", std::nullopt);
    constexpr CatalogEntry en_us[] = { { "en-US", "a = A\n" } };
    constexpr CatalogEntry en_only[] = { { "en", "a = A\n" } };
    constexpr CatalogEntry zh_cn[] = { { "en", "a = A\n" }, { "zh-CN", "a = A\n" } };
    struct Case {
        std::vector<std::string> launch;
        std::span<const CatalogEntry> catalogs;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        { { "pt-PT", "de-AT", "en" }, APP, "de-AT", "language subtag; the candidate itself is chosen" },
        { { "fr" }, APP, "en", "nothing qualifies: the development language" },
        { { "en-XA" }, APP, "en-XA", "the pseudolocale needs no catalog" },
        { { "en-US-u-ca-gregory" }, en_us, "en-US-u-ca-gregory", "through the base locale" },
        { { "en-US-u-ca-gregory" }, en_only, "en-US-u-ca-gregory", "through the language subtag" },
        { { "pt_BR" }, APP, "pt-BR", "normalized" },
        { { "zh-Hans-CN" }, zh_cn, "en", "no Chinese alias against the application map" },
        { { "zh-Hans-CN" }, {}, "zh-Hans-CN", "the core map has zh" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosen_after_install(c.launch, c.catalogs), c.expected) << c.why;
}

TEST(LocaleChoice, ZubLocaleIsTheOnlyCandidate)
{
    {
        EnvGuard env("ZUB_LOCALE", "fr_CA");
        constexpr CatalogEntry fr[] = { { "en", "a = A\n" }, { "fr", "a = B\n" } };
        on_fresh_thread([&] {
            EXPECT_EQ(locale().get_untracked(), "fr-CA") << "the state starts with it";
            set_launch_locales(std::vector<std::string> { "de" });
            install("en", fr);
            EXPECT_EQ(locale().get_untracked(), "fr-CA");
            set_locale("de");
            EXPECT_EQ(locale().get_untracked(), "de") << "set_locale still changes it";
        });
    }
    {
        EnvGuard env("ZUB_LOCALE", "xx");
        EXPECT_EQ(chosen_after_install({ "de" }, APP, "en"), "en");
    }
    {
        EnvGuard env("ZUB_LOCALE", std::string("\xff\xfe"));
        on_fresh_thread([] { EXPECT_EQ(locale().get_untracked(), "en") << "not valid Unicode: unset"; });
    }
}

TEST(LaunchLocales, AddKeepsOrderAndSkipsDuplicates)
{
    on_fresh_thread([] {
        add_launch_locales(std::vector<std::string> { "en", "de" });
        add_launch_locales(std::vector<std::string> { "de", "fr_CA" });
        EXPECT_EQ(launch_locales(), (std::vector<std::string> { "en", "de", "fr-CA" }));
        set_launch_locales(std::vector<std::string> { "ja", "ja" });
        EXPECT_EQ(launch_locales(), (std::vector<std::string> { "ja", "ja" }));
        set_launch_locale("ko");
        EXPECT_EQ(launch_locales(), (std::vector<std::string> { "ko" }));
    });
}

TEST(LocaleTags, Helpers)
{
    EXPECT_EQ(normalize("pt_BR"), "pt-BR");
    EXPECT_EQ(base_locale("en-US-u-ca-gregory"), "en-US");
    EXPECT_EQ(base_locale("de"), "de");
    EXPECT_TRUE(is_pseudo("en-XA"));
    EXPECT_FALSE(is_pseudo("XA"));
    EXPECT_TRUE(is_pseudo("-XA")) << "three bytes are longer than two";
    EXPECT_FALSE(is_pseudo("en-xa"));
    on_fresh_thread([] {
        set_locale("pt_BR");
        EXPECT_EQ(locale().get_untracked(), "pt-BR");
    });
}

constexpr CatalogEntry SCOPE_LOCALES[] = { { "en", "quit_app = Quit {$app}\n" } };
constexpr CatalogScope SCOPE_A { "pkg", "en", SCOPE_LOCALES };
constexpr CatalogScope SCOPE_B { "pkg", "en", SCOPE_LOCALES };

TEST(Scopes, RegisteredOncePerRecordAndToldApartByIdentity)
{
    on_fresh_thread([] {
        std::size_t warnings = 0;
        zub_base::log::Observer observer([&](const zub_base::log::Record&) { ++warnings; });
        register_catalog(SCOPE_A);
        register_catalog(SCOPE_A);
        EXPECT_EQ(strip_isolates(format_catalog(SCOPE_A, "en", "quit_app", { { "app", into_farg("Zub") } })), "Quit Zub");
        EXPECT_EQ(strip_isolates(format_in("en", "pkg::quit_app", { { "app", into_farg("Zub") } })), "Quit Zub");
        register_catalog(SCOPE_B);
        EXPECT_EQ(format_in("en", "pkg::quit_app", {}), "\u27E8pkg::quit_app\u27E9") << "two scopes share the name";
        EXPECT_EQ(strip_isolates(format_catalog(SCOPE_B, "en", "quit_app", { { "app", into_farg("Zub") } })), "Quit Zub");
        EXPECT_EQ(warnings, 0u);
    });
}

// A catalog is parsed when its locale is first looked up, not at installation:
// its syntax errors are told then, once.
TEST(Catalogs, SyntaxErrorsWarnOncePerSourceAndKeepTheRest)
{
    constexpr CatalogEntry broken[] = { { "en", "a = A\n" }, { "de", "a = A-de\nbroken = {\nb = B-de\n" } };
    on_fresh_thread([&] {
        std::vector<std::string> lines;
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn && r.target == "zub_localization")
                lines.emplace_back(r.message);
        });
        install("en", broken);
        EXPECT_EQ(format_in("en", "a", {}), "A");
        EXPECT_TRUE(lines.empty()) << "the German catalog is not parsed while only English is looked up";
        EXPECT_EQ(format_in("de", "b", {}), "B-de");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "zub-localization: de: 1 syntax error(s)");
        EXPECT_EQ(format_in("de", "broken", {}), "\u27E8broken\u27E9");
        EXPECT_EQ(format_in("de-AT", "a", {}), "A-de");
        EXPECT_EQ(lines.size(), 1u) << "parsed once";
    });
}

TEST(Catalogs, ScopedCatalogsParsedOnFirstLookupOfTheirLocale)
{
    static constexpr CatalogEntry locales[] = { { "en", "q = Quit\n" }, { "fr", "q = Quitter\nbad = {\n" } };
    static constexpr CatalogScope scope { "lazy", "en", locales };
    on_fresh_thread([] {
        std::size_t warnings = 0;
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn && r.target == "zub_localization")
                ++warnings;
        });
        register_catalog(scope);
        EXPECT_EQ(format_catalog(scope, "en", "q", {}), "Quit");
        EXPECT_EQ(warnings, 0u);
        EXPECT_EQ(format_catalog(scope, "fr", "q", {}), "Quitter");
        EXPECT_EQ(warnings, 1u);
    });
}

TEST(Catalogs, BeforeInstallOnlyTheCoreCatalogIsSeen)
{
    EnvGuard env("ZUB_LOCALE", std::nullopt);
    on_fresh_thread([] {
        EXPECT_EQ(locale().get_untracked(), "en");
        EXPECT_EQ(t("zub_ok"), "OK");
        EXPECT_EQ(format_in("de", "zub_cancel", {}), "Abbrechen");
    });
}

TEST(Catalogs, UnparsableTagFormatsWithEnglishRulesUnderItsOwnTag)
{
    constexpr CatalogEntry odd[] = { { "not a tag", "n = { $n ->\n [one] one\n *[other] other\n}\n" } };
    on_fresh_thread([&] {
        install("not a tag", odd);
        EXPECT_EQ(format_in("not a tag", "n", { { "n", into_farg(1) } }), "one");
    });
}

} // namespace
} // namespace zub_localization
