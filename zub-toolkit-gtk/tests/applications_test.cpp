// The applications that open an address, opening with one of them, and the
// files and addresses the platform hands over.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <zub_core/documents/documents.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

#include "applications.hpp"

namespace zub_toolkit_gtk {
namespace {

using testing::pump_until;
using zub_spec::ApplicationError;

struct DesktopEntry {
    std::string file;
    std::string name;
    std::string type;
};

// Desktop entries in the test's own data folder (the display fixture makes
// it private), with the MIME cache GIO looks handlers up in.
void install_applications(const std::vector<DesktopEntry>& entries)
{
    std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
    std::filesystem::create_directories(dir);
    std::map<std::string, std::string> cache;
    for (const auto& e : entries) {
        std::ofstream(dir / e.file) << "[Desktop Entry]\nType=Application\nName=" << e.name
                                    << "\nExec=true %u\nMimeType=" << e.type << ";\n";
        cache[e.type] += e.file + ";";
    }
    std::ofstream out(dir / "mimeinfo.cache");
    out << "[MIME Cache]\n";
    for (const auto& [type, files] : cache)
        out << type << "=" << files << "\n";
}

TEST(Applications, HandlerTypesOfAddresses)
{
    struct Case {
        const char* url;
        std::optional<std::string> type;
    };
    for (const auto& c : { Case { "https://example.com/a", "x-scheme-handler/https" },
                           Case { "MAILTO:someone@example.com", "x-scheme-handler/mailto" },
                           Case { "file:///tmp/notes.txt", "text/plain" },
                           Case { "not an address", std::nullopt }, Case { "", std::nullopt } })
        EXPECT_EQ(handler_type(c.url), c.type) << c.url;
}

TEST(Applications, ListsHandlersSortedByNameAndOpensWithOne)
{
    install_applications({ { "zub-zeta.desktop", "Zeta Viewer", "x-scheme-handler/zubtest" },
                           { "zub-alpha.desktop", "alpha browser", "x-scheme-handler/zubtest" },
                           { "zub-other.desktop", "Other", "x-scheme-handler/elsewhere" } });
    Gtk gtk;
    auto apps = gtk.application_handlers("zubtest://page");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "alpha browser") << "lower case sorts with upper case";
    EXPECT_EQ(apps[0].id, "zub-alpha.desktop");
    EXPECT_EQ(apps[1].name, "Zeta Viewer");
    EXPECT_TRUE(gtk.application_handlers("not an address").empty());

    struct Outcome {
        bool done = false;
        std::optional<ApplicationError::Kind> error;
    };
    auto open = [&](std::string_view url, std::string_view app) {
        auto out = std::make_shared<Outcome>();
        gtk.open_url_with_application(url, app, [out](zub_base::Result<void, ApplicationError> r) {
            out->done = true;
            if (r.is_error())
                out->error = r.error().kind;
        });
        EXPECT_TRUE(pump_until([&] { return out->done; }));
        return out->error;
    };
    EXPECT_EQ(open("zubtest://page", "zub-alpha.desktop"), std::nullopt);
    EXPECT_EQ(open("zubtest://page", "zub-missing.desktop"), ApplicationError::Kind::NotFound);
    EXPECT_EQ(open("no scheme here", "zub-alpha.desktop"), ApplicationError::Kind::BadAddress);
}

TEST(Applications, OpenedAddressesAndFilesBecomeRequests)
{
    std::vector<std::string> urls;
    std::vector<std::vector<std::string>> files;
    zub_core::urls::on_open_url([&](std::string_view url) {
        urls.emplace_back(url);
        return true;
    });
    zub_core::documents::set_open_files_handler(
        [&](const std::vector<std::string>& items) { files.push_back(items); });
    deliver_opened({ "https://example.com/", "file:///tmp/a.txt", "file:///tmp/b.pdf" });
    zub_core::urls::drain();
    zub_core::documents::drain_open_files();
    EXPECT_EQ(urls, (std::vector<std::string> { "https://example.com/" }));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], (std::vector<std::string> { "file:///tmp/a.txt", "file:///tmp/b.pdf" }));
}

} // namespace
} // namespace zub_toolkit_gtk
