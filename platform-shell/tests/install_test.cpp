// The browser installed for a Linux desktop: every file in place under a
// staging root, the desktop entry and metainfo accepted by the desktop's own
// checkers, the icons rendered at their sizes, uninstall removing it all;
// and which running instance a launch belongs to.

#include <gio/gio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <platform_shell/instance.hpp>
#include <zub_base/testing/temp_dir.hpp>

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string output;
};

// Runs a shell command line, its standard error with its output.
Ran run(const std::string& command)
{
    Ran ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        ran.output.append(buffer, n);
    int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string make(const std::string& target, const fs::path& destdir)
{
    return "make --no-print-directory -C " + quoted(VELTO_SOURCE_DIR) + " " + target + " BUILD_DIR=" + quoted(VELTO_BUILD_DIR)
        + " DESTDIR=" + quoted(destdir) + " PREFIX=/usr";
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be = [&](int at) {
        return (std::uint32_t { h[at] } << 24) | (std::uint32_t { h[at + 1] } << 16) | (std::uint32_t { h[at + 2] } << 8) | h[at + 3];
    };
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
        return { 0, 0 };
    return { be(16), be(20) };
}

const std::vector<std::string> INSTALLED {
    "bin/velto",
    "lib/velto/velto",
    "lib/velto/web-process-extension/zub-request-filter.so",
    "lib/velto/libvelto-adblock-decider.so",
    "share/velto/vectors/svg/globe.svg",
    "share/velto/vectors/svg/tabs.svg",
    "share/applications/org.velto.Velto.desktop",
    "share/metainfo/org.velto.Velto.metainfo.xml",
    "share/icons/hicolor/scalable/apps/org.velto.Velto.svg",
    "share/icons/hicolor/symbolic/apps/org.velto.Velto-symbolic.svg",
    "share/icons/hicolor/48x48/apps/org.velto.Velto.png",
    "share/icons/hicolor/128x128/apps/org.velto.Velto.png",
    "share/icons/hicolor/256x256/apps/org.velto.Velto.png",
};

TEST(Install, PutsEveryFileInPlaceUnderTheStagingRootAndUninstallRemovesThem)
{
    zub_base::testing::TempDir stage("velto-install");
    Ran installed = run(make("install-files", stage.path()));
    ASSERT_EQ(installed.status, 0) << installed.output;
    fs::path usr = stage.path() / "usr";
    for (const auto& file : INSTALLED)
        EXPECT_TRUE(fs::exists(usr / file)) << file << " is installed\n" << installed.output;
    // Nothing else: the vector images are the chrome's own, all of them.
    std::size_t vectors = 0;
    std::size_t rasters = 0;
    for (const auto& entry : fs::recursive_directory_iterator(stage.path())) {
        if (entry.is_directory() && !entry.is_symlink())
            continue;
        std::string file = fs::relative(entry.path(), usr).string();
        if (file.starts_with("share/velto/vectors/svg/") && file.ends_with(".svg")) {
            ++vectors;
            EXPECT_TRUE(fs::exists(fs::path(VELTO_SOURCE_DIR) / "src/res/vectors" / entry.path().filename())) << file;
            continue;
        }
        // Each vector's raster, rendered at the build, is drawn in its place
        // while it is not older than the vector.
        if (file.starts_with("share/velto/vectors/svg/") && file.ends_with(".png")) {
            ++rasters;
            fs::path svg = fs::path(entry.path()).replace_extension(".svg");
            EXPECT_TRUE(fs::exists(svg)) << file;
            EXPECT_GE(fs::last_write_time(entry.path()), fs::last_write_time(svg)) << file;
            EXPECT_EQ(png_size(entry.path()), std::make_pair(24u, 24u)) << file;
            continue;
        }
        EXPECT_NE(std::find(INSTALLED.begin(), INSTALLED.end(), file), INSTALLED.end()) << "installed but not expected: " << file;
    }
    std::size_t sources = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELTO_SOURCE_DIR) / "src/res/vectors"))
        sources += entry.path().extension() == ".svg" ? 1 : 0;
    EXPECT_EQ(vectors, sources);
    EXPECT_EQ(rasters, sources);
    // The command is a link to the program, which finds its own files beside itself.
    ASSERT_TRUE(fs::is_symlink(usr / "bin/velto"));
    EXPECT_EQ(fs::read_symlink(usr / "bin/velto"), fs::path("../lib/velto/velto"));
    EXPECT_TRUE(fs::equivalent(usr / "bin/velto", usr / "lib/velto/velto"));
    EXPECT_NE(fs::status(usr / "lib/velto/velto").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::file_size(usr / "share/icons/hicolor/scalable/apps/org.velto.Velto.svg"),
              fs::file_size(fs::path(VELTO_SOURCE_DIR) / "platform-shell/desktop/icon.svg"));
    for (std::uint32_t size : { 48u, 128u, 256u }) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(png_size(usr / "share/icons/hicolor" / name / "apps/org.velto.Velto.png"), std::make_pair(size, size)) << name;
    }

    Ran uninstalled = run(make("uninstall", stage.path()));
    ASSERT_EQ(uninstalled.status, 0) << uninstalled.output;
    for (const auto& file : INSTALLED)
        EXPECT_FALSE(fs::exists(fs::symlink_status(usr / file))) << file << " is removed";
    EXPECT_FALSE(fs::exists(usr / "lib/velto"));
    EXPECT_FALSE(fs::exists(usr / "share/velto"));
}

TEST(Install, TheProgramNamesNoFolderOfTheBuild)
{
    // Two builds of one commit in different folders make the same program.
    std::string program = zub_base::testing::read_text(VELTO_BINARY).value_or("");
    ASSERT_FALSE(program.empty());
    std::string build = fs::weakly_canonical(VELTO_BUILD_DIR).string();
    EXPECT_EQ(program.find(build), std::string::npos) << "the program holds " << build;
    EXPECT_EQ(program.find(VELTO_BUILD_DIR), std::string::npos) << "the program holds " << VELTO_BUILD_DIR;
}

TEST(Install, TheProgramExportsItsEntryPointsAndNoneOfItsOwnCode)
{
    // An exported symbol is one more for the loader to walk at every start;
    // only the shim's C functions are meant to be found from outside.
    Ran symbols = run("nm -D --defined-only " + quoted(VELTO_BINARY));
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::vector<std::string> own;
    std::istringstream lines(symbols.output);
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(line.rfind(' ') + 1);
        for (std::string_view ours : { "zub", "velto" })
            if (name.find(ours) != std::string::npos)
                own.push_back(name);
    }
    std::sort(own.begin(), own.end());
    std::vector<std::string> entries { "zub_main", "zub_swiftui_make", "zub_swiftui_update" };
    EXPECT_EQ(own, entries);
}

TEST(Install, TheProgramLoadsTheTlsLibraryOnlyWhenItReadsAClientCertificate)
{
    // Needed at start, it and the four libraries it needs are mapped and
    // relocated at every start, and each later lookup of the loader passes them.
    Ran dynamic = run("readelf -d " + quoted(VELTO_BINARY));
    ASSERT_EQ(dynamic.status, 0) << dynamic.output;
    ASSERT_NE(dynamic.output.find("(NEEDED)"), std::string::npos) << dynamic.output;
    EXPECT_EQ(dynamic.output.find("[libgnutls.so"), std::string::npos) << dynamic.output;
}

TEST(Install, TheFunctionsAStartRunsLieSideBySide)
{
    // A start maps the program's code in blocks of 64 KiB around each function
    // it runs. Spread over the program, the few MiB it runs map nearly all of
    // it; placed together, about as many blocks as they fill.
    std::set<std::string> started;
    std::ifstream order(VELTO_SOURCE_DIR "/platform-shell/startup-order.txt");
    for (std::string name; std::getline(order, name);)
        if (!name.empty())
            started.insert(name);
    ASSERT_GT(started.size(), 1000u);
    Ran symbols = run("nm -S --defined-only " + quoted(VELTO_BINARY));
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::set<std::uint64_t> code_blocks;
    std::set<std::uint64_t> start_blocks;
    std::size_t found = 0;
    std::istringstream lines(symbols.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, size, type, name;
        if (!(fields >> address >> size >> type >> name) || type.size() != 1
            || std::string_view("tTwW").find(type[0]) == std::string_view::npos)
            continue;
        std::uint64_t from = std::stoull(address, nullptr, 16);
        std::uint64_t to = from + std::max<std::uint64_t>(std::stoull(size, nullptr, 16), 1) - 1;
        bool runs = started.contains(name);
        found += runs;
        for (std::uint64_t block = from >> 16; block <= to >> 16; ++block) {
            code_blocks.insert(block);
            if (runs)
                start_blocks.insert(block);
        }
    }
#ifndef ZUB_SANITIZE
    // The list comes from an earlier build: most of its names are still the program's.
    EXPECT_GT(found * 4, started.size() * 3)
        << found << " of " << started.size() << " listed functions are in the program";
#else
    // The list comes from an optimised build. The sanitizers' debug build
    // names other functions (none inlined, no clones, no cold parts): what
    // holds there is that those it shares are placed side by side.
    EXPECT_GT(found * 2, started.size()) << found << " of " << started.size() << " listed functions are in the program";
#endif
    EXPECT_LT(start_blocks.size() * 2, code_blocks.size())
        << "the functions a start runs lie in " << start_blocks.size() << " of " << code_blocks.size() << " blocks";
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        stage = new zub_base::testing::TempDir("velto-install");
        Ran installed = run(make("install-files", stage->path()));
        ASSERT_EQ(installed.status, 0) << installed.output;
    }
    static void TearDownTestSuite()
    {
        delete stage;
        stage = nullptr;
    }
    static fs::path usr() { return stage->path() / "usr"; }
    static zub_base::testing::TempDir* stage;
};

zub_base::testing::TempDir* Installed::stage = nullptr;

TEST_F(Installed, TheDesktopEntryPassesItsCheckerAndOpensWebAddressesInVelto)
{
    fs::path entry = usr() / "share/applications/org.velto.Velto.desktop";
    Ran checked = run("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output, "") << "no warnings either";

    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr));
    auto value = [&](const char* group, const char* key) {
        char* text = g_key_file_get_string(keys, group, key, nullptr);
        std::string out = text ? text : "‹none›";
        g_free(text);
        return out;
    };
    struct Field {
        const char* group;
        const char* key;
        const char* value;
    };
    const Field fields[] = {
        { "Desktop Entry", "Type", "Application" },
        { "Desktop Entry", "Name", "Velto" },
        { "Desktop Entry", "Exec", "velto %U" },
        { "Desktop Entry", "Icon", "org.velto.Velto" },
        { "Desktop Entry", "MimeType", "text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;" },
        { "Desktop Entry", "Categories", "Network;WebBrowser;GTK;" },
        { "Desktop Entry", "StartupWMClass", "org.velto.Velto" },
        { "Desktop Entry", "Actions", "new-window;new-private-window;" },
        { "Desktop Action new-window", "Name", "New Window" },
        { "Desktop Action new-window", "Exec", "velto --new-window" },
        { "Desktop Action new-private-window", "Name", "New Private Window" },
        { "Desktop Action new-private-window", "Exec", "velto --private-window" },
    };
    for (const auto& f : fields)
        EXPECT_EQ(value(f.group, f.key), f.value) << f.group << " / " << f.key;
    // The names the desktop shows in each language the program speaks.
    const Field translated[] = {
        { "de", "GenericName", "Webbrowser" },
        { "de", "Comment", "Im Web surfen" },
        { "fr", "GenericName", "Navigateur web" },
        { "ja", "GenericName", "ウェブブラウザ" },
        { "pt_BR", "Comment", "Navegue na web" },
        { "zh_CN", "GenericName", "网络浏览器" },
        { "ru", "Name", "Velto" },
    };
    // The text the entry gives in the locale itself, not one it falls back to.
    auto in_locale = [&](const char* key, const char* locale) {
        char* found = g_key_file_get_locale_for_key(keys, "Desktop Entry", key, locale);
        bool own = found && std::string_view(found) == locale;
        g_free(found);
        char* text = own ? g_key_file_get_locale_string(keys, "Desktop Entry", key, locale, nullptr) : nullptr;
        std::string out = text ? text : "‹none›";
        g_free(text);
        return out;
    };
    for (const auto& t : translated)
        EXPECT_EQ(in_locale(t.key, t.group), t.value) << t.key << " in " << t.group;
    for (const char* locale : { "ar", "de", "es", "fr", "hi", "id", "it", "ja", "ko", "pt_BR", "ru", "zh_CN" })
        for (const char* key : { "Name", "GenericName", "Comment" }) {
            std::string shown = in_locale(key, locale);
            EXPECT_NE(shown, "‹none›") << key << " in " << locale;
            EXPECT_NE(shown, "") << key << " in " << locale;
            if (std::string_view(key) != "Name") {
                EXPECT_NE(shown, value("Desktop Entry", key)) << key << " in " << locale << " is translated";
            }
        }
    g_key_file_free(keys);
}

TEST_F(Installed, TheMetainfoPassesItsCheckerAndNamesTheDesktopEntry)
{
    fs::path metainfo = usr() / "share/metainfo/org.velto.Velto.metainfo.xml";
    Ran checked = run("appstreamcli validate --no-net " + quoted(metainfo));
    EXPECT_EQ(checked.status, 0) << checked.output;
    std::string text = zub_base::testing::read_text(metainfo).value_or("");
    EXPECT_NE(text.find("<id>org.velto.Velto</id>"), std::string::npos) << text;
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">org.velto.Velto.desktop</launchable>"), std::string::npos) << text;
    EXPECT_NE(text.find("<release version=\"2.0.0\""), std::string::npos) << "the project's version: " << text;
    // What a software centre shows of the program, each present and filled in.
    struct Part {
        const char* path;
        const char* what;
    };
    const Part parts[] = {
        { "/component/developer/name", "the developer" },
        { "/component/url[@type=\"homepage\"]", "the home page" },
        { "/component/screenshots/screenshot[@type=\"default\"]/image", "a screenshot" },
        { "/component/screenshots/screenshot/caption", "the screenshot's caption" },
        { "/component/releases/release[@version=\"2.0.0\"]/description/p", "the release's notes" },
    };
    for (const auto& part : parts) {
        Ran found = run("xmllint --xpath 'normalize-space(" + std::string(part.path) + ")' " + quoted(metainfo));
        EXPECT_EQ(found.status, 0) << part.what << ": " << found.output;
        EXPECT_FALSE(found.output.empty()) << part.what << " is in the metainfo";
    }
}

// ---- Which instance a launch belongs to

struct Profile {
    const char* home;
    const char* xdg_data;
    const char* zub_data;
    const char* app_id;
    const char* expected; // "base" or "profile"
};

std::string id_under(const Profile& p)
{
    zub_base::testing::ScopedEnv home("HOME", p.home);
    zub_base::testing::ScopedEnv xdg("XDG_DATA_HOME", p.xdg_data);
    zub_base::testing::ScopedEnv data("ZUB_DATA_DIR", p.zub_data);
    zub_base::testing::ScopedEnv app("ZUB_APP_ID", p.app_id);
    return platform_shell::instance_id();
}

TEST(Instance, OneIdPerProfileFolderTheStandardOneKeepingTheBundleIdentifier)
{
    const Profile cases[] = {
        { "/home/ada", nullptr, nullptr, nullptr, "base" },
        { "/home/ada", "/home/ada/.local/share", nullptr, nullptr, "base" },
        { "/home/ada", "/home/ada/.local/share/", nullptr, nullptr, "base" },
        { "/home/ada", "/srv/share", nullptr, nullptr, "profile" },
        { "/home/ada", nullptr, "/tmp/p1", nullptr, "profile" },
        { "/home/ada", nullptr, "relative/dir", nullptr, "base" }, // a relative ZUB_DATA_DIR is ignored
        { "/home/ada", nullptr, nullptr, "other", "profile" },
        { nullptr, nullptr, nullptr, nullptr, "base" },
    };
    for (const auto& c : cases) {
        std::string id = id_under(c);
        std::string where = std::string("HOME=") + (c.home ? c.home : "-") + " XDG_DATA_HOME=" + (c.xdg_data ? c.xdg_data : "-")
            + " ZUB_DATA_DIR=" + (c.zub_data ? c.zub_data : "-") + " ZUB_APP_ID=" + (c.app_id ? c.app_id : "-");
        EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id << " under " << where;
        if (std::string_view(c.expected) == "base") {
            EXPECT_EQ(id, "org.velto.Velto") << where;
        } else {
            EXPECT_TRUE(id.starts_with("org.velto.Velto.Profile")) << id << " under " << where;
            EXPECT_EQ(id.size(), std::string("org.velto.Velto.Profile").size() + 16) << id;
        }
    }
    Profile one { "/home/ada", nullptr, "/tmp/p1", nullptr, "profile" };
    Profile again { "/home/bob", "/x", "/tmp/p1/", nullptr, "profile" };
    Profile other { "/home/ada", nullptr, "/tmp/p2", nullptr, "profile" };
    EXPECT_EQ(id_under(one), id_under(again)) << "the same folder is the same instance, whatever else differs";
    EXPECT_NE(id_under(one), id_under(other)) << "another folder is another instance";
}

} // namespace

namespace {

TEST(CommandLine, HelpAndVersionAreAnsweredAndAnUnknownOptionRefusedWithoutADisplay)
{
    struct Case {
        const char* args;
        int status;
        std::vector<const char*> says; // in the output, in order
    };
    const Case cases[] = {
        { "--help", 0, { "Usage:", "velto [OPTION…] [ADDRESS…]", "--new-window", "--private-window", "--version" } },
        { "-h", 0, { "Usage:", "--private-window" } },
        { "--version", 0, { "Velto 2.0.0\n" } },
        { "--private-window --version", 0, { "Velto 2.0.0" } },
        { "--frobnicate", 2, { "velto: Unknown option --frobnicate", "velto --help" } },
        { "https://example.org --frobnicate", 2, { "Unknown option --frobnicate" } },
    };
    // The installed command's name, run with no display and no session bus to reach.
    fs::path bin = fs::temp_directory_path() / "velto-command-line";
    fs::create_directories(bin);
    fs::remove(bin / "velto");
    fs::create_symlink(VELTO_BINARY, bin / "velto");
    for (const auto& c : cases) {
        Ran ran = run("env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
                      + quoted(bin / "velto") + " " + c.args);
        EXPECT_EQ(ran.status, c.status) << c.args << "\n" << ran.output;
        std::size_t at = 0;
        for (const char* text : c.says) {
            std::size_t found = ran.output.find(text, at);
            EXPECT_NE(found, std::string::npos) << c.args << " says " << text << "\n" << ran.output;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(ran.output.find("Gtk"), std::string::npos) << c.args << " opens nothing\n" << ran.output;
    }
    fs::remove_all(bin);
}

} // namespace
