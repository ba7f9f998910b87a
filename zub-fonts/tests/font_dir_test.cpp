#include <filesystem>

#include <gtest/gtest.h>

#include <zub_fonts/fonts.hpp>

#include "font_builder.hpp"
#include "font_dir.hpp"
#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;

namespace fs = std::filesystem;
using zub_fonts::detail::font_dir_from;

TEST(FontDir, RootVariableWinsWhenItIsADirectory)
{
    TempDir root;
    TempDir exe;
    fs::create_directories(exe.path() / "fonts");

    EXPECT_EQ(font_dir_from(root.path().string(), exe.path()), root.path());
    // A missing root or an empty one is ignored, not an error.
    EXPECT_EQ(font_dir_from((root.path() / "missing").string(), exe.path()), exe.path() / "fonts");
    EXPECT_EQ(font_dir_from(std::string(), exe.path()), exe.path() / "fonts");
    // A root that is a file is not a directory either.
    auto file = root.write("plain.ttf", { 1 });
    EXPECT_EQ(font_dir_from(file.string(), exe.path()), exe.path() / "fonts");
}

TEST(FontDir, ExecutableRelativeCandidatesInOrder)
{
    TempDir tree;
    fs::path bin = tree.path() / "App" / "MacOS";
    fs::create_directories(bin);
    EXPECT_EQ(font_dir_from(std::nullopt, bin), std::nullopt);

    fs::create_directories(bin / "fonts");
    EXPECT_EQ(font_dir_from(std::nullopt, bin), bin / "fonts");
    fs::create_directories(bin / "Resources" / "fonts");
    EXPECT_EQ(font_dir_from(std::nullopt, bin), bin / "Resources" / "fonts");
    fs::create_directories(tree.path() / "App" / "Resources" / "fonts");
    EXPECT_EQ(font_dir_from(std::nullopt, bin), bin / "../Resources/fonts");

    EXPECT_EQ(font_dir_from(std::nullopt, std::nullopt), std::nullopt);
}

TEST(FontDir, PublicLookupReadsTheVariable)
{
    TempDir root;
    ScopedEnv env("ZUB_FONT_ROOT", root.path().c_str());
    EXPECT_EQ(zub_fonts::font_dir(), root.path());
    EXPECT_TRUE(zub_fonts::bundled_fonts().empty());
}

TEST(FontFiles, KeepsFontFilesSortedByteWise)
{
    TempDir dir;
    for (const char* name : { "c.woff", "a.otf", "B.TTF", "d.ttc", "notes.txt", "ttf", ".ttf.bak", "x.Otf" })
        dir.write(name, { 0 });
    fs::create_directories(dir.path() / "e.ttf");     // a directory is not a font
    dir.write("sub/f.ttf", { 0 });                    // not recursive
    fs::create_symlink(dir.path() / "a.otf", dir.path() / "link.ttf");
    fs::create_symlink(dir.path() / "missing.ttf", dir.path() / "dangling.ttf");

    std::vector<fs::path> expected;
    for (const char* name : { "B.TTF", "a.otf", "d.ttc", "link.ttf", "x.Otf" })
        expected.push_back(dir.path() / name);
    EXPECT_EQ(zub_fonts::font_files_in(dir.path()), expected);

    EXPECT_TRUE(zub_fonts::font_files_in(dir.path() / "missing").empty());
}

TEST(FontFiles, ResolvesByFamilyOrPostScriptNameIgnoringCase)
{
    using namespace font_builder;
    TempDir dir;
    dir.write("a-broken.ttf", { 0, 1, 0 });
    dir.write("b-inter.ttf", font(name_table({ windows(1, u"Inter"), windows(6, u"Inter-Regular") })));
    dir.write("c-mono.otf", font(name_table({ windows(1, u"Mono"), windows(6, u"MonoPS") }), 0x4F54544F));
    dir.write("d-inter-copy.ttf", font(name_table({ windows(1, u"Inter") })));
    ScopedEnv env("ZUB_FONT_ROOT", dir.path().c_str());

    EXPECT_EQ(zub_fonts::resolve_font_file("inter"), dir.path() / "b-inter.ttf");
    EXPECT_EQ(zub_fonts::resolve_font_file("INTER-regular"), dir.path() / "b-inter.ttf");
    EXPECT_EQ(zub_fonts::resolve_font_file("monops"), dir.path() / "c-mono.otf");
    EXPECT_EQ(zub_fonts::resolve_font_file("Inter Display"), std::nullopt);
    EXPECT_EQ(zub_fonts::resolve_font_file(""), std::nullopt);
}
