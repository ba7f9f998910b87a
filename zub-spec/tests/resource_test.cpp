#include <zub_spec/resource.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <zub_base/files.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_spec/image.hpp>

#include "resource_lookup.hpp"

using namespace zub_spec;
using namespace zub_spec::resource;
namespace fs = std::filesystem;
using zub_base::testing::ScopedEnv;
using zub_base::testing::TempDir;

namespace {

constexpr const char* ROOT_VARIABLES[] = {
    "ZUB_ASSET_ROOT",      "ZUB_PIECE_ASSET_ROOT", "ZUB_IMAGE_ROOT",
    "ZUB_VECTOR_RASTER_ROOT", "ZUB_VECTOR_SVG_ROOT", "ZUB_VECTOR_XAML_ROOT",
};

// A folder tree for one case: "env1" and "env2" are there for the variables,
// and the executable sits in "app/bin", so that "../Resources/..." lands in "app".
class Tree {
public:
    Tree()
    {
        for (const char* variable : ROOT_VARIABLES)
            m_unset.push_back(std::make_unique<ScopedEnv>(variable, nullptr));
        fs::create_directories(exe());
    }

    fs::path path(const std::string& relative) const { return m_dir.path() / relative; }
    fs::path exe() const { return path("app/bin"); }

    void file(const std::string& relative, const std::string& content = "x") const
    {
        fs::create_directories(path(relative).parent_path());
        zub_base::testing::write_text(path(relative), content);
    }
    void folder(const std::string& relative) const { fs::create_directories(path(relative)); }
    void link(const std::string& relative, const fs::path& target) const
    {
        fs::create_directories(path(relative).parent_path());
        fs::create_symlink(target, path(relative));
    }
    void set(const char* variable, const std::string& relative)
    {
        m_set.push_back(std::make_unique<ScopedEnv>(variable, path(relative).c_str()));
    }

private:
    TempDir m_dir { "zub-resource" };
    std::vector<std::unique_ptr<ScopedEnv>> m_unset;
    std::vector<std::unique_ptr<ScopedEnv>> m_set;
};

struct Case {
    const char* why;
    std::vector<std::string> files;
    const char* name;
    std::optional<std::string> expected; // relative to the tree, as joined
};

// Where the lookup found it, or none.
std::optional<fs::path> path_of(const std::optional<Found>& found)
{
    if (!found)
        return std::nullopt;
    return found->path;
}

std::optional<std::string> relative(const Tree& tree, const std::optional<Found>& found)
{
    if (!found)
        return std::nullopt;
    return found->path.lexically_relative(tree.path("")).generic_string();
}

TEST(ResourceLookupTest, AssetRootsInOrder)
{
    const Case cases[] = {
        { "the asset root wins over the piece root", { "env1/a.txt", "env2/a.txt" }, "a.txt", "env1/a.txt" },
        { "the piece root", { "env2/a.txt", "app/Resources/assets/a.txt" }, "a.txt", "env2/a.txt" },
        { "the bundle's resources, as joined", { "app/Resources/assets/a.txt", "app/bin/Resources/assets/a.txt" },
          "a.txt", "app/bin/../Resources/assets/a.txt" },
        { "resources beside the executable", { "app/bin/Resources/assets/a.txt", "app/bin/assets/a.txt" }, "a.txt",
          "app/bin/Resources/assets/a.txt" },
        { "assets beside the executable", { "app/bin/assets/sub/a.txt" }, "sub/a.txt", "app/bin/assets/sub/a.txt" },
        { "a folder counts too", { "env2/site/index.html" }, "site", "env2/site" },
        { "nothing anywhere", { "env1/b.txt" }, "a.txt", std::nullopt },
    };
    for (const auto& c : cases) {
        Tree tree;
        tree.set("ZUB_ASSET_ROOT", "env1");
        tree.set("ZUB_PIECE_ASSET_ROOT", "env2");
        for (const auto& f : c.files)
            tree.file(f);
        EXPECT_EQ(relative(tree, detail::resolve_resource_path(c.name, tree.exe())), c.expected) << c.why;
        // Without an executable folder only the variables are searched.
        auto without_exe = detail::resolve_resource_path(c.name, std::nullopt);
        bool from_variables = c.expected && c.expected->rfind("env", 0) == 0;
        EXPECT_EQ(without_exe.has_value(), from_variables) << c.why;
    }
}

TEST(ResourceLookupTest, VariableValues)
{
    Tree tree;
    // A value that is not UTF-8 is no root, even when the folder exists.
    const std::string latin1 = "bad\xe9";
    tree.file(latin1 + "/a.txt");
    tree.file("env2/a.txt");
    tree.set("ZUB_ASSET_ROOT", latin1);
    tree.set("ZUB_PIECE_ASSET_ROOT", "env2");
    EXPECT_EQ(relative(tree, detail::resolve_resource_path("a.txt", std::nullopt)), "env2/a.txt");

    // An empty value is a root too: the working directory.
    ScopedEnv empty("ZUB_ASSET_ROOT", "");
    tree.file("cwd/b.txt");
    const fs::path before = fs::current_path();
    fs::current_path(tree.path("cwd"));
    auto found = detail::resolve_resource_path("b.txt", std::nullopt);
    auto folder = detail::resolve_asset_dir("", std::nullopt);
    fs::current_path(before);
    EXPECT_EQ(path_of(found), fs::path("b.txt"));
    EXPECT_EQ(path_of(folder), fs::canonical(tree.path("cwd")));
}

TEST(ResourceLookupTest, AssetFoldersAreCanonical)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "missing");
    tree.folder("app/Resources/assets/site");
    tree.file("app/Resources/assets/page.html");
    tree.link("app/Resources/assets/alias", "site");
    const fs::path site = fs::canonical(tree.path("app/Resources/assets/site"));

    EXPECT_EQ(path_of(detail::resolve_asset_dir("site", tree.exe())), site);
    EXPECT_EQ(path_of(detail::resolve_asset_dir("alias", tree.exe())), site) << "a link inside the root is followed";
    EXPECT_EQ(path_of(detail::resolve_asset_dir("page.html", tree.exe())), std::nullopt) << "a file is no folder";
    EXPECT_EQ(relative(tree, detail::resolve_resource_path("page.html", tree.exe())),
              "app/bin/../Resources/assets/page.html");
    // The empty name finds the first root that exists (the variable's does not).
    EXPECT_EQ(path_of(detail::resolve_asset_dir("", tree.exe())), fs::canonical(tree.path("app/Resources/assets")));
    EXPECT_EQ(path_of(detail::resolve_asset_dir("", std::nullopt)), std::nullopt);
}

TEST(ResourceLookupTest, NamesNeverLeaveTheirRoot)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "root");
    tree.set("ZUB_IMAGE_ROOT", "root");
    tree.set("ZUB_VECTOR_SVG_ROOT", "root");
    tree.set("ZUB_VECTOR_XAML_ROOT", "root");
    tree.file("secret.png", "private");
    tree.file("secret.svg");
    tree.file("secret.xamlgeom");
    tree.folder("secret-dir");
    tree.file("root/inside.png");
    tree.file("root/inside.svg");
    tree.folder("root/sub"); // so that "sub/../inside.png" would resolve inside the root
    tree.link("root/out.png", tree.path("secret.png"));
    tree.link("root/out.svg", tree.path("secret.svg"));
    tree.link("root/out.xamlgeom", tree.path("secret.xamlgeom"));
    tree.link("root/outdir", tree.path("secret-dir"));
    tree.link("root/in.png", "inside.png");

    const std::string refused[] = { "../secret.png", "sub/../../secret.png", "sub/../inside.png", "out.png", "outdir",
                                    tree.path("secret.png").string(), tree.path("root/inside.png").string() };
    for (const std::string& name : refused) {
        EXPECT_EQ(path_of(detail::resolve_resource_path(name, std::nullopt)), std::nullopt) << name;
        EXPECT_EQ(path_of(detail::resolve_asset_dir(name, std::nullopt)), std::nullopt) << name;
        EXPECT_EQ(path_of(detail::resolve_image_file(name, std::nullopt)), std::nullopt) << name;
        EXPECT_FALSE(default_open(name).has_value()) << name;
    }
    for (const char* name : { "../secret", "out", "/secret" }) {
        EXPECT_EQ(path_of(detail::resolve_vector_svg(name, std::nullopt)), std::nullopt) << name;
        EXPECT_EQ(path_of(detail::resolve_vector_xaml(name, std::nullopt)), std::nullopt) << name;
    }
    EXPECT_EQ(path_of(detail::resolve_image_file("../secret", std::nullopt)), std::nullopt) << "nor with an extension added";

    // Links that stay inside, and dots that are not a parent step, are fine.
    tree.file("root/a..b.png");
    EXPECT_EQ(relative(tree, detail::resolve_image_file("in", std::nullopt)), "root/in.png");
    EXPECT_EQ(relative(tree, detail::resolve_image_file("a..b.png", std::nullopt)), "root/a..b.png");
    EXPECT_EQ(relative(tree, detail::resolve_vector_svg("inside", std::nullopt)), "root/inside.svg");
    EXPECT_EQ(relative(tree, detail::resolve_resource_path("./inside.png", std::nullopt)), "root/./inside.png");
}

std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

// Puts a link to `target` in place of `at` in one rename, as someone racing
// the reader would.
void swap_in_link(const fs::path& at, const fs::path& target)
{
    const fs::path staged = at.parent_path() / ".staged";
    fs::create_symlink(target, staged);
    fs::rename(staged, at);
}

TEST(ResourceLookupTest, AFileSwappedAfterTheLookupIsNeverReadInItsPlace)
{
    Tree tree;
    for (const char* variable : { "ZUB_ASSET_ROOT", "ZUB_IMAGE_ROOT", "ZUB_VECTOR_SVG_ROOT", "ZUB_VECTOR_XAML_ROOT" })
        tree.set(variable, "root");
    tree.file("secret.txt", "secret");
    const struct {
        const char* file;
        std::optional<Found> (*lookup)(std::string_view, const detail::ExeDir&);
        const char* name;
    } cases[] = {
        { "root/a.txt", detail::resolve_resource_path, "a.txt" },
        { "root/logo.png", detail::resolve_image_file, "logo" },
        { "root/star.svg", detail::resolve_vector_svg, "star" },
        { "root/shape.xamlgeom", detail::resolve_vector_xaml, "shape" },
    };
    for (const auto& c : cases) {
        tree.file(c.file, "inside");
        auto found = c.lookup(c.name, std::nullopt);
        ASSERT_TRUE(found.has_value()) << c.file;
        EXPECT_EQ(found->kind, Found::Kind::File);
        swap_in_link(tree.path(c.file), tree.path("secret.txt"));
        // What a caller that opened the answer by its name read.
        auto by_name = zub_base::read_file(found->path);
        ASSERT_TRUE(by_name && *by_name) << c.file;
        EXPECT_EQ(**by_name, "secret") << "the swap took effect: " << c.file;
        EXPECT_EQ(text_of(found->read()), "inside") << c.file;
        EXPECT_EQ(text_of(found->read()), "inside") << "a second read starts at the start too: " << c.file;
    }
}

TEST(ResourceLookupTest, AFolderSwappedAfterTheLookupKeepsServingItsOwnFiles)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "root");
    tree.file("root/site/index.html", "own page");
    tree.file("secret/index.html", "secret page");
    auto site = detail::resolve_asset_dir("site", std::nullopt);
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->kind, Found::Kind::Folder);
    fs::rename(tree.path("root/site"), tree.path("root/old-site"));
    swap_in_link(tree.path("root/site"), tree.path("secret"));

    auto page = open_beneath(*site, "index.html");
    ASSERT_TRUE(page.is_ok());
    EXPECT_EQ(text_of(page->read()), "own page");
    EXPECT_EQ(page->path, site->path / "index.html");
}

TEST(ResourceLookupTest, OpeningBeneathAFolderNeverLeavesIt)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "root");
    tree.file("root/site/page.html", "page");
    tree.file("root/site/sub/deep.txt", "deep");
    tree.file("root/beside.txt", "beside");
    tree.link("root/site/in-link.txt", "sub/deep.txt");
    tree.link("root/site/up-link.txt", "../beside.txt");
    tree.link("root/site/abs-link.txt", tree.path("root/site/page.html"));
    ASSERT_EQ(::mkfifo(tree.path("root/site/pipe").c_str(), 0600), 0);
    auto site = detail::resolve_asset_dir("site", std::nullopt);
    ASSERT_TRUE(site.has_value());

    const struct {
        const char* relative;
        std::optional<Found::Kind> kind; // none: refused with `error`
        BeneathError error;
        const char* text;
    } cases[] = {
        { "page.html", Found::Kind::File, {}, "page" },
        { "sub/deep.txt", Found::Kind::File, {}, "deep" },
        { "sub/../page.html", Found::Kind::File, {}, "page" },
        { "in-link.txt", Found::Kind::File, {}, "deep" },
        { "sub", Found::Kind::Folder, {}, nullptr },
        { "", Found::Kind::Folder, {}, nullptr },
        { "pipe", Found::Kind::Other, {}, nullptr },
        { "missing.html", std::nullopt, BeneathError::Missing, nullptr },
        { "../beside.txt", std::nullopt, BeneathError::Outside, nullptr },
        { "sub/../../beside.txt", std::nullopt, BeneathError::Outside, nullptr },
        { "up-link.txt", std::nullopt, BeneathError::Outside, nullptr },
        { "abs-link.txt", std::nullopt, BeneathError::Outside, nullptr },
        { "/etc/passwd", std::nullopt, BeneathError::Outside, nullptr },
    };
    for (const auto& c : cases) {
        auto opened = open_beneath(*site, c.relative);
        if (!c.kind) {
            ASSERT_TRUE(opened.is_error()) << c.relative;
            EXPECT_EQ(opened.error(), c.error) << c.relative;
            continue;
        }
        ASSERT_TRUE(opened.is_ok()) << c.relative;
        EXPECT_EQ(opened->kind, *c.kind) << c.relative;
        if (c.text)
            EXPECT_EQ(text_of(opened->read()), c.text) << c.relative;
        else
            EXPECT_FALSE(opened->read().has_value()) << "only a file is read: " << c.relative;
    }
    auto file = open_beneath(*site, "page.html");
    ASSERT_TRUE(file.is_ok());
    EXPECT_TRUE(open_beneath(*file, "x").is_error()) << "a file has nothing beneath it";
}

TEST(ResourceLookupTest, RasterImages)
{
    const Case cases[] = {
        { "png comes before jpg", { "img/logo.jpg", "img/logo.png" }, "logo", "img/logo.png" },
        { "the exact name comes first", { "img/logo.jpg", "img/logo.png", "img/logo" }, "logo", "img/logo" },
        { "an earlier root wins over a better extension", { "img/logo.svg", "assets/logo.png" }, "logo",
          "img/logo.svg" },
        { "every extension is tried in order",
          { "img/logo.pdf", "img/logo.svg", "img/logo.webp" }, "logo", "img/logo.webp" },
        { "a name with an extension is taken as it is", { "img/logo.small.png" }, "logo.small", std::nullopt },
        { "  ... and found under that name", { "img/logo.small" }, "logo.small", "img/logo.small" },
        { "a leading dot is no extension", { "img/.hidden.png" }, ".hidden", "img/.hidden.png" },
        { "the name in any root wins over its alias", { "img/logo.png", "assets/logo__bold.gif" }, "logo__bold",
          "assets/logo__bold.gif" },
        { "the alias when the name is nowhere", { "assets/logo.png" }, "logo__light", "assets/logo.png" },
        { "a folder is no image", { "img/logo.png/inner" }, "logo", std::nullopt },
        { "the raster root comes second", { "raster/r.png", "assets/r.png" }, "r", "raster/r.png" },
        { "bundle images before bundle rasters",
          { "app/Resources/images/b.png", "app/Resources/vectors/raster/b.png" }, "b",
          "app/bin/../Resources/images/b.png" },
        { "bundle assets before images beside the executable",
          { "app/Resources/assets/b.png", "app/bin/images/b.png" }, "b", "app/bin/../Resources/assets/b.png" },
        { "beside the executable: images, rasters, assets", { "app/bin/vectors/raster/b.bmp", "app/bin/assets/b.png" },
          "b", "app/bin/vectors/raster/b.bmp" },
    };
    for (const auto& c : cases) {
        Tree tree;
        tree.set("ZUB_IMAGE_ROOT", "img");
        tree.set("ZUB_VECTOR_RASTER_ROOT", "raster");
        tree.set("ZUB_ASSET_ROOT", "assets");
        for (const auto& f : c.files)
            tree.file(f);
        EXPECT_EQ(relative(tree, detail::resolve_image_file(c.name, tree.exe())), c.expected) << c.why;
    }
}

TEST(ResourceLookupTest, VectorImages)
{
    const Case svg_cases[] = {
        { "the bold file in a later root wins over the alias", { "svg/star.svg", "app/Resources/vectors/svg/star__bold.svg" },
          "star__bold", "app/bin/../Resources/vectors/svg/star__bold.svg" },
        { "the alias when no root holds the name", { "app/bin/vectors/svg/star.svg" }, "star__bold",
          "app/bin/vectors/svg/star.svg" },
        { "the variable's root first", { "svg/a.svg", "app/bin/vectors/svg/a.svg" }, "a", "svg/a.svg" },
        { "only .svg files", { "svg/a.png", "svg/a" }, "a", std::nullopt },
    };
    for (const auto& c : svg_cases) {
        Tree tree;
        tree.set("ZUB_VECTOR_SVG_ROOT", "svg");
        for (const auto& f : c.files)
            tree.file(f);
        EXPECT_EQ(relative(tree, detail::resolve_vector_svg(c.name, tree.exe())), c.expected) << c.why;
    }

    // With the variable unset only the folder beside the executable is searched.
    const Case xaml_cases[] = {
        { "beside the executable", { "app/bin/vectors/xaml/shape.xamlgeom" }, "shape",
          "app/bin/vectors/xaml/shape.xamlgeom" },
        { "no bundle form", { "app/Resources/vectors/xaml/shape.xamlgeom" }, "shape", std::nullopt },
        { "the alias", { "app/bin/vectors/xaml/shape.xamlgeom" }, "shape__light", "app/bin/vectors/xaml/shape.xamlgeom" },
    };
    for (const auto& c : xaml_cases) {
        Tree tree;
        for (const auto& f : c.files)
            tree.file(f);
        EXPECT_EQ(relative(tree, detail::resolve_vector_xaml(c.name, tree.exe())), c.expected) << c.why;
    }
    Tree tree;
    tree.set("ZUB_VECTOR_XAML_ROOT", "xaml");
    tree.file("xaml/shape.xamlgeom");
    tree.file("app/bin/vectors/xaml/shape.xamlgeom");
    EXPECT_EQ(relative(tree, detail::resolve_vector_xaml("shape", tree.exe())), "xaml/shape.xamlgeom");
}

TEST(ResourceNamesTest, WeightAliases)
{
    const struct {
        const char* name;
        std::optional<std::string> alias;
    } cases[] = {
        { "star__bold", "star" }, { "star__light", "star" }, { "__bold", std::nullopt },
        { "__light", std::nullopt }, { "star", std::nullopt }, { "star__bolder", std::nullopt },
        { "a__light__bold", "a__light" }, { "icons/star__bold", "icons/star" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(weight_alias(c.name), c.alias) << c.name;
}

TEST(ResourceNamesTest, AssetDirJoin)
{
    const struct {
        const char* relative;
        const char* expected;
    } cases[] = {
        { "/css/a.css", "site/css/a.css" }, { "", "site/" }, { "///x", "site/x" }, { "/", "site/" },
        { "index.html", "site/index.html" }, { "a//b", "site/a//b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ((AssetDir { "site" }).join(c.relative), c.expected) << c.relative;
}

TEST(ResourceNamesTest, NamesAndImageSources)
{
    VectorName star("star__bold");
    EXPECT_EQ(star.text(), "star__bold");
    EXPECT_EQ(ImageName::from(star), ImageName("star__bold"));
    EXPECT_EQ(FontFamily("Inter").text(), "Inter");
    EXPECT_EQ(ImageSource::from(star), ImageSource::named("star__bold"));
}

TEST(ResourceBytesTest, OwnedBytesAndReads)
{
    std::vector<std::uint8_t> bytes { 1, 2, 3, 4, 5 };
    bytes.reserve(64);
    Resource r = Resource::from_vec(std::move(bytes));
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r.to_vec(), (std::vector<std::uint8_t> { 1, 2, 3, 4, 5 }));

    const struct {
        std::size_t offset;
        std::size_t buffer;
        std::vector<std::uint8_t> copied;
    } cases[] = {
        { 0, 5, { 1, 2, 3, 4, 5 } }, { 0, 2, { 1, 2 } }, { 3, 10, { 4, 5 } }, { 4, 1, { 5 } },
        { 5, 4, {} },                 { 99, 4, {} },       { 2, 0, {} },
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.buffer, 0xee);
        std::size_t n = r.read_at(c.offset, out);
        ASSERT_EQ(n, c.copied.size()) << c.offset << "+" << c.buffer;
        EXPECT_TRUE(std::equal(c.copied.begin(), c.copied.end(), out.begin())) << c.offset;
        // Nothing past the count is touched.
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(),
                                [](std::uint8_t b) { return b == 0xee; }));
    }
    Resource moved = std::move(r);
    EXPECT_EQ(moved.to_vec().size(), 5u);
}

TEST(ResourceBytesTest, DefaultOpenHoldsTheWholeFile)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "assets");
    std::string content(100000, 'a');
    content[99999] = 'z';
    tree.file("assets/site/big.bin", content);
    tree.file("assets/empty.txt", "");
    tree.folder("assets/folder");

    auto big = default_open("site/big.bin");
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->size(), content.size());
    EXPECT_EQ(std::string(big->bytes().begin(), big->bytes().end()), content);
    std::uint8_t last[4] {};
    EXPECT_EQ(big->read_at(99999, last), 1u);
    EXPECT_EQ(last[0], 'z');

    auto empty = default_open("empty.txt");
    ASSERT_TRUE(empty.has_value()) << "an empty file is there, it is not missing";
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_FALSE(default_open("missing.txt").has_value());
    EXPECT_FALSE(default_open("folder").has_value());
}

TEST(ResourceBytesTest, AFileTruncatedWhileOpenKeepsItsBytes)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "assets");
    // One page, and many.
    for (std::size_t size : { std::size_t(5000), std::size_t(3) << 20 }) {
        std::string content(size, 'r');
        content.back() = 'z';
        tree.file("assets/growing.bin", content);
        auto opened = default_open("growing.bin");
        ASSERT_TRUE(opened.has_value()) << size;
        fs::resize_file(tree.path("assets/growing.bin"), 0);
        tree.file("assets/growing.bin", "replaced");
        // With the file mapped, touching a page past the new end raised SIGBUS.
        ASSERT_EQ(opened->size(), size);
        EXPECT_EQ(opened->bytes().back(), 'z') << size;
        EXPECT_EQ(std::count(opened->bytes().begin(), opened->bytes().end(), 'r'), static_cast<std::ptrdiff_t>(size - 1));
    }
}

TEST(ResourceBytesTest, ALinkSwappedDuringTheOpenNeverLeadsOutOfTheRoot)
{
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "root");
    tree.file("root/inside.txt", "inside");
    tree.file("secret.txt", "secret");
    tree.link("root/in-link.txt", "inside.txt");
    ASSERT_TRUE(default_open("in-link.txt").has_value()) << "a link that stays inside is followed";

    // Flips "root/swap" between a link inside and a link out, atomically.
    const fs::path swap = tree.path("root/swap");
    const fs::path staged = tree.path("root/.swap-next");
    std::atomic<bool> stop { false };
    std::thread flipper([&] {
        for (bool out = false; !stop.load(); out = !out) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            fs::create_symlink(out ? tree.path("secret.txt") : fs::path("inside.txt"), staged, ignored);
            fs::rename(staged, swap, ignored);
        }
    });
    int inside = 0, escaped = 0;
    for (int i = 0; i < 5000 && escaped == 0; ++i) {
        auto opened = default_open("swap");
        if (!opened)
            continue;
        std::string text(opened->bytes().begin(), opened->bytes().end());
        inside += text == "inside";
        escaped += text == "secret";
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(escaped, 0) << "a file outside the root was read";
    EXPECT_GT(inside, 0) << "the link was never found pointing inside";
}

TEST(ResourceBytesTest, TheFirstOpenerStays)
{
    // The opener is set once per process; a repeated run finds it set.
    static bool ran = false;
    if (std::exchange(ran, true))
        GTEST_SKIP() << "the opener was installed by an earlier run in this process";
    Tree tree;
    tree.set("ZUB_ASSET_ROOT", "assets");
    tree.file("assets/index.html", "from disk");
    auto text = [](const std::optional<Resource>& r) {
        return r ? std::string(r->bytes().begin(), r->bytes().end()) : std::string("(none)");
    };
    EXPECT_EQ(text(open_resource("index.html")), "from disk");
    // Without an opener, opening a resource is the default opening.
    auto asked = std::make_shared<std::vector<std::string>>();
    EXPECT_TRUE(set_resource_opener([asked](std::string_view name) -> std::optional<Resource> {
        asked->emplace_back(name);
        return Resource::from_vec({ 'f', 'i', 'r', 's', 't' });
    }));
    EXPECT_FALSE(set_resource_opener([](std::string_view) -> std::optional<Resource> {
        return Resource::from_vec({ 'l', 'a', 't', 'e', 'r' });
    }));
    EXPECT_EQ(text(open_resource("index.html")), "first");
    EXPECT_EQ(*asked, std::vector<std::string> { "index.html" });
}

TEST(SymbolStagingTest, WrittenOnceIntoThePrivateFolder)
{
    auto temp = zub_base::private_temp_dir();
    ASSERT_FALSE(temp.is_error());
    // Staged files last as long as the process; start from none.
    fs::remove_all(temp.value() / "zub-symbols");
    auto staged = stage_symbol_svg(Symbol::Add);
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(*staged, temp.value() / "zub-symbols" / "Add.svg");
    struct stat info {};
    ASSERT_EQ(::stat(temp.value().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is the process's own";
    EXPECT_EQ(zub_base::testing::read_text(*staged), outline_svg(Symbol::Add));

    // A staged file is never rewritten.
    zub_base::testing::write_text(*staged, "changed");
    EXPECT_EQ(stage_symbol_svg(Symbol::Add), staged);
    EXPECT_EQ(zub_base::testing::read_text(*staged), "changed");

    auto text = stage_symbol_svg(Symbol::Text);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(zub_base::testing::read_text(*text), outline_svg(Symbol::Text));
    EXPECT_NE(zub_base::testing::read_text(*text)->find("d=\"\""), std::string::npos);
    for (Symbol none : { Symbol::Tabs, Symbol::Book, Symbol::History })
        EXPECT_EQ(stage_symbol_svg(none), std::nullopt) << symbol_name(none);
}

} // namespace
