// The About record: what the manifest gives it and how its version line reads.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_settings/about.hpp>

#include "harness.hpp"

namespace {

using zub_piece_settings::About;
using settings_test::Harness;
using settings_test::on_fresh_thread;

std::optional<std::string> line_of(const About& about)
{
    std::optional<std::string> line = about.version_line();
    if (line)
        line = zub_localization::strip_isolates(*line);
    return line;
}

TEST(AboutRecord, ACustomPieceIsAskedWithTheRecordAndMayDecline)
{
    EXPECT_FALSE(About::from_manifest().custom_piece({}).has_value()) << "without one, the standard form";
    auto asked = std::make_shared<std::vector<std::string>>();
    About custom = About::from_manifest().with_version("3.1").with_custom(
        [asked](const zub_piece_settings::AboutContext& context, const About& about) -> std::optional<zub_core::build::AnyPiece> {
            asked->push_back(about.version.value_or(""));
            if (context.window)
                return std::nullopt;
            return zub_core::build::AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx&) { return zub_core::tree::RNode {}; }));
        });
    EXPECT_TRUE(custom.custom_piece({}).has_value());
    EXPECT_FALSE(custom.custom_piece({ zub_core::tree::RNode {} }).has_value()) << "declined: the standard form";
    EXPECT_EQ(*asked, (std::vector<std::string> { "3.1", "3.1" }));
}

TEST(AboutRecord, TheManifestGivesVersionAndBuild)
{
    About about = About::from_manifest();
    EXPECT_EQ(about.version, "2.0.0");
    EXPECT_EQ(about.build, "244");
    EXPECT_EQ(about.display_name(), "Velto");
    EXPECT_TRUE(about.links.empty());
    EXPECT_FALSE(about.tagline_text() || about.copyright_text() || about.credits_text() || about.licenses_text());
}

TEST(AboutRecord, VersionLines)
{
    on_fresh_thread([](Harness&) {
        struct Case {
            const char* why;
            About about;
            std::optional<std::string> launch_version;
            std::optional<std::string> line;
        };
        std::vector<Case> cases;
        cases.push_back({ "version and build", About::from_manifest(), std::nullopt, "Version 2.0.0 (244)" });
        cases.push_back({ "an empty build adds no parenthesis", About::from_manifest().with_build(""), std::nullopt, "Version 2.0.0" });
        cases.push_back({ "no build", About::from_manifest().with_build(std::nullopt), std::nullopt, "Version 2.0.0" });
        cases.push_back({ "the launch options stand in for a missing version", About().with_build(std::nullopt), "2.0.0", "Version 2.0.0" });
        cases.push_back({ "the record's version wins", About::from_manifest().with_version("3.1"), "2.0.0", "Version 3.1 (244)" });
        cases.push_back({ "no version anywhere: no line", About().with_build("244"), std::nullopt, std::nullopt });
        for (const Case& c : cases) {
            zub_spec::WindowOptions options;
            options.version = c.launch_version;
            zub_core::windows::set_launch_options(options);
            EXPECT_EQ(line_of(c.about), c.line) << c.why;
        }
    });
}

TEST(AboutRecord, TextsAreReadWhenAsked)
{
    auto name = zub_reactive::Signal<std::string>::create("Velto Nightly");
    About about = About::from_manifest().name(name).with_tagline("Fast").link("Website", "https://example.org/");
    EXPECT_EQ(about.display_name(), "Velto Nightly");
    name.set("Velto Beta");
    EXPECT_EQ(about.display_name(), "Velto Beta");
    EXPECT_EQ(about.tagline_text(), "Fast");
    ASSERT_EQ(about.links.size(), 1u);
    EXPECT_EQ(about.links[0].second, "https://example.org/");
}

} // namespace
