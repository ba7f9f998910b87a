#include <filesystem>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_fonts/registration.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;

namespace fs = std::filesystem;

namespace {

// The files fontconfig lists among the application's own fonts.
std::vector<std::string> application_font_files()
{
    std::vector<std::string> files;
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    return files;
}

std::optional<fs::path> some_system_font()
{
    for (const char* candidate : { "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf" })
        if (fs::is_regular_file(candidate))
            return fs::path(candidate);
    return std::nullopt;
}

} // namespace

TEST(FontRegistration, BundledFontsReachFontconfigAndRefusalsAreLogged)
{
    auto system_font = some_system_font();
    if (!system_font)
        GTEST_SKIP() << "no TrueType font on this machine to copy into a bundle";

    TempDir dir;
    fs::copy_file(*system_font, dir.path() / "Bundled.ttf");
    dir.write("broken.otf", { 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't' });
    ScopedEnv env("ZUB_FONT_ROOT", dir.path().c_str());

    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn)
            warnings.emplace_back(r.message);
    });
    auto result = zub_fonts::register_bundled_fonts();

    EXPECT_EQ(result.registered, std::vector<fs::path> { dir.path() / "Bundled.ttf" });
    EXPECT_EQ(result.refused, std::vector<fs::path> { dir.path() / "broken.otf" });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("broken.otf"), std::string::npos);

    auto files = application_font_files();
    EXPECT_NE(std::find(files.begin(), files.end(), (dir.path() / "Bundled.ttf").string()), files.end());

    // fontconfig keeps its configuration until told to let go; a test process may.
    FcFini();
}

TEST(FontRegistration, NothingToRegisterWithoutAFontsDirectory)
{
    TempDir dir;
    ScopedEnv env("ZUB_FONT_ROOT", (dir.path() / "missing").c_str());
    // The test binary has no fonts folder beside it, so nothing is found.
    auto result = zub_fonts::register_bundled_fonts();
    EXPECT_TRUE(result.registered.empty());
    EXPECT_TRUE(result.refused.empty());
}
