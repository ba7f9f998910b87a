// The General group: its rows, the stored appearance and language taking
// effect once per thread unless the environment overrides them, and every
// later choice applying at once.

#include <cstdlib>

#include <gtest/gtest.h>

#include <zub_localization/state.hpp>
#include <zub_piece_settings/general.hpp>

#include "harness.hpp"

namespace {

using namespace zub_piece_settings;
using settings_test::Harness;
using settings_test::MockToolkit;
using settings_test::choice_of;
using settings_test::on_fresh_thread;
using zub_spec::Cap;
using zub_spec::Support;

const std::vector<Language> LANGUAGES { { "de", "Deutsch" }, { "en", "English" }, { "fr", "Français" } };

// Sets an environment variable for the life of the value.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value, 1);
    }
    ~EnvVar()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

std::vector<std::string> labels(const Row& row)
{
    std::vector<std::string> out;
    for (const TextSource& label : choice_of(row).labels)
        out.push_back(label.initial());
    return out;
}

std::size_t selected(const Row& row) { return choice_of(row).selected.get_untracked(); }

TEST(GeneralGroup, TheGroupHoldsAppearanceThenLanguage)
{
    on_fresh_thread([](Harness&) {
        zub_localization::set_locale("en");
        Group general = general_group(LANGUAGES);
        EXPECT_EQ(general.id, "general");
        EXPECT_EQ(general.title.initial(), "General");
        EXPECT_EQ(general.icon_value, GroupIcon(zub_spec::Symbol::Settings));
        ASSERT_EQ(general.sections.size(), 1u);
        const std::vector<Row>& rows = general.sections[0].rows;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].id->text(), "theme_picker");
        EXPECT_EQ(labels(rows[0]), (std::vector<std::string> { "Light", "Dark", "System" }));
        EXPECT_TRUE(choice_of(rows[0]).segmented);
        EXPECT_EQ(selected(rows[0]), 2u) << "nothing stored: System";
        EXPECT_EQ(rows[1].id->text(), "language_picker");
        EXPECT_EQ(labels(rows[1]), (std::vector<std::string> { "System", "Deutsch", "English", "Français" }));
        EXPECT_EQ(selected(rows[1]), 0u);
        EXPECT_FALSE(choice_of(rows[1]).segmented);
    });
}

TEST(GeneralGroup, TheAppearanceRowNeedsATookitThatSwitchesAppearance)
{
    on_fresh_thread([](MockToolkit& kit) { kit.set_capability(Cap::Appearance, Support::Unsupported); },
                    [](Harness& h) {
                        h.store->set("zub.appearance", "dark");
                        Row row = appearance_row();
                        EXPECT_FALSE(row.shown());
                        EXPECT_EQ(h.kit->count("set_appearance"), 0u) << "nor is the stored appearance applied";
                    });
}

TEST(GeneralGroup, StoredChoicesApplyOnceAndLaterChoicesAtOnce)
{
    on_fresh_thread([](Harness& h) {
        zub_localization::set_locale("en");
        h.store->set("zub.locale", "fr");
        h.store->set("zub.appearance", "dark");
        Row language = language_row(LANGUAGES);
        EXPECT_EQ(zub_localization::locale().get_untracked(), "fr");
        EXPECT_EQ(h.kit->appearance(), zub_spec::Appearance::Dark);
        EXPECT_EQ(selected(language), 3u);
        static_cast<void>(general_group(LANGUAGES));
        EXPECT_EQ(h.kit->count("set_appearance"), 1u) << "wired once per thread";

        // System goes back to the locale the thread started with.
        choice_of(language).selected.set(0);
        h.settle();
        EXPECT_EQ(zub_localization::locale().get_untracked(), "en");
        EXPECT_FALSE(h.store->get("zub.locale").has_value()) << "the default is not stored";
        choice_of(language).selected.set(1);
        h.settle();
        EXPECT_EQ(zub_localization::locale().get_untracked(), "de");

        APPEARANCE.set(Appearance::Light);
        h.settle();
        EXPECT_EQ(h.kit->appearance(), zub_spec::Appearance::Light);
    });
}

TEST(GeneralGroup, TheEnvironmentKeepsStoredChoicesFromApplyingAtStart)
{
    EnvVar theme("ZUB_THEME", "light");
    EnvVar locale("ZUB_LOCALE", "de");
    on_fresh_thread([](Harness& h) {
        zub_localization::set_locale("de");
        h.store->set("zub.locale", "fr");
        h.store->set("zub.appearance", "dark");
        Row language = language_row(LANGUAGES);
        Row appearance = appearance_row();
        EXPECT_EQ(zub_localization::locale().get_untracked(), "de");
        EXPECT_EQ(h.kit->count("set_appearance"), 0u);
        EXPECT_EQ(selected(language), 0u) << "the row reads System";
        EXPECT_EQ(selected(appearance), 2u);

        // A choice made afterwards still applies.
        choice_of(appearance).selected.set(1);
        h.settle();
        EXPECT_EQ(h.kit->appearance(), zub_spec::Appearance::Dark);
        choice_of(language).selected.set(3);
        h.settle();
        EXPECT_EQ(zub_localization::locale().get_untracked(), "fr");
    });
}

TEST(GeneralGroup, AnUnknownStoredAppearanceReadsAsSystem)
{
    on_fresh_thread([](Harness& h) {
        h.store->set("zub.appearance", "Dark");
        Row row = appearance_row();
        EXPECT_EQ(selected(row), 2u);
        EXPECT_EQ(h.kit->appearance(), zub_spec::Appearance::System);
    });
}

} // namespace
