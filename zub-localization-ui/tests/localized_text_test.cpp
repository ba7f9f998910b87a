// Localized texts: formatting, re-formatting on locale changes, the core
// catalog in every language and its accessors.

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_localization/lookup.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_localization_ui/str.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

#include "accessors.hpp"

namespace zub_localization_ui {
namespace {

namespace str = res::str;
using zub_localization::strip_isolates;

// A new thread starts with no localization state and its own reactive runtime.
template <class F>
void on_fresh_thread(F&& body)
{
    std::thread thread(std::forward<F>(body));
    thread.join();
}

const char* const LANGUAGES[] = { "en", "fr", "es", "de", "ja", "zh", "ar" };

TEST(LocalizedText, OkInEveryCoreLanguage)
{
    on_fresh_thread([] {
        struct Case {
            const char* language;
            const char* ok;
            const char* cancel;
        };
        const Case cases[] = {
            { "en", "OK", "Cancel" },     { "fr", "OK", "Annuler" },  { "es", "OK", "Cancelar" },
            { "de", "OK", "Abbrechen" },  { "ja", "OK", "\u30AD\u30E3\u30F3\u30BB\u30EB" },
            { "zh", "\u597D", "\u53D6\u6D88" }, { "ar", "\u062D\u0633\u0646\u064B\u0627", "\u0625\u0644\u063A\u0627\u0621" },
            { "xx-YY", "OK", "Cancel" }, // no catalog: English
        };
        for (const auto& c : cases) {
            zub_localization::set_locale(c.language);
            EXPECT_EQ(str::zub_ok().format(), c.ok) << c.language;
            EXPECT_EQ(str::zub_cancel().format(), c.cancel) << c.language;
        }
    });
}

TEST(LocalizedText, ReformatsWhenTheLocaleChanges)
{
    on_fresh_thread([] {
        zub_localization::set_locale("en");
        LocalizedText text = str::zub_cancel();
        std::vector<std::string> shown;
        zub_reactive::Effect::create([&] { shown.push_back(text.format()); });
        zub_localization::set_locale("fr");
        zub_reactive::flush_sync();
        zub_localization::set_locale("ja");
        zub_reactive::flush_sync();
        EXPECT_EQ(shown, (std::vector<std::string> { "Cancel", "Annuler", "\u30AD\u30E3\u30F3\u30BB\u30EB" }));
    });
}

TEST(LocalizedText, AccessorsCarryTheirVariables)
{
    on_fresh_thread([] {
        zub_localization::set_locale("en");
        EXPECT_EQ(strip_isolates(str::zub_about_version("2.0.0").format()), "Version 2.0.0");
        EXPECT_EQ(strip_isolates(str::zub_quit_app(std::string("Velto")).format()), "Quit Velto");
        EXPECT_EQ(strip_isolates(str::zub_about_build(42).format()), "Build 42");
        zub_localization::set_locale("ja");
        EXPECT_EQ(strip_isolates(str::zub_quit_app("Velto").format()), "Velto\u3092\u7D42\u4E86");
        auto version = zub_reactive::Signal<std::string>::global("1.0");
        LocalizedText text = tr("zub_about_version").arg("version", version);
        zub_localization::set_locale("en");
        EXPECT_EQ(strip_isolates(std::string(text)), "Version 1.0");
        version.set("1.1");
        EXPECT_EQ(strip_isolates(text.format()), "Version 1.1") << "signals are read when formatted";
    });
}

std::vector<std::string> variables(const std::string& text)
{
    std::vector<std::string> out;
    std::regex variable("\\{\\$([a-z_]+)\\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), variable); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Every accessor's key exists in all seven languages with the English text's
// variables; every formatted text fills them in.
TEST(CoreCatalog, EveryKeyInEveryLanguageKeepsItsVariables)
{
    on_fresh_thread([] {
        auto accessors = testing::all_accessors();
        EXPECT_EQ(accessors.size(), 58u);
        std::set<std::string> keys;
        for (const auto& a : accessors) {
            EXPECT_EQ(a.text.key(), a.key);
            keys.insert(a.key);
            for (const char* language : LANGUAGES) {
                zub_localization::set_locale(language);
                std::string text = strip_isolates(a.text.format());
                EXPECT_EQ(text.find("\u27E8"), std::string::npos) << a.key << " in " << language;
                EXPECT_EQ(text.find("{$"), std::string::npos) << a.key << " in " << language << ": " << text;
                for (const auto& [name, value] : a.text.args())
                    EXPECT_NE(text.find("<" + name + ">"), std::string::npos) << a.key << " in " << language << " lost $" << name;
            }
        }
        EXPECT_EQ(keys.size(), 58u) << "keys are distinct";
        // The variables of each accessor are those of the English text, in order.
        zub_localization::set_locale("en");
        for (const auto& a : accessors) {
            std::vector<std::string> names;
            for (const auto& [name, value] : a.text.args())
                names.push_back(name);
            EXPECT_EQ(names, variables(zub_localization::format_in("en", a.key, {}))) << a.key;
        }
    });
}

TEST(CoreCatalog, ApplicationCatalogReplacesACoreText)
{
    static constexpr CatalogEntry app[] = { { "en", "zub_cancel = Dismiss\n" } };
    on_fresh_thread([] {
        zub_localization_ui::install("en", app);
        EXPECT_EQ(str::zub_cancel().format(), "Dismiss");
    });
}

TEST(CoreCatalog, ScopedTextsUseTheirCatalogOnly)
{
    static constexpr CatalogEntry backend[] = { { "en", "quit_app = Quit {$app}\nzub_ok = Fine\n" } };
    static constexpr CatalogScope scope { "zub_toolkit_gtk", "en", backend };
    on_fresh_thread([] {
        zub_localization::set_locale("de");
        EXPECT_EQ(strip_isolates(tr_in(scope, "quit_app").arg("app", "Velto").format()), "Quit Velto");
        EXPECT_EQ(tr_in(scope, "zub_ok").format(), "Fine");
        EXPECT_EQ(tr_in(scope, "zub_cancel").format(), "\u27E8zub_toolkit_gtk::zub_cancel\u27E9") << "no core fallback";
    });
}

TEST(Install, PassesTheChosenLocaleToTheDirectionHook)
{
    static constexpr CatalogEntry app[] = { { "en", "a = A\n" }, { "ar", "a = B\n" }, { "de", "a = C\n" } };
    ::unsetenv("ZUB_LOCALE");
    for (const char* launch : { "ar", "de" }) {
        on_fresh_thread([&] {
            std::vector<std::string> told;
            set_layout_direction_hook([&](const std::string& locale) { told.push_back(locale); });
            zub_localization::set_launch_locale(launch);
            zub_localization_ui::install("en", app);
            EXPECT_EQ(told, (std::vector<std::string> { launch }));
            zub_localization::set_locale("en");
            EXPECT_EQ(told.size(), 1u) << "a later locale change does not tell it again";
        });
    }
}

} // namespace
} // namespace zub_localization_ui
