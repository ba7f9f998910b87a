#include <fstream>

#include <gtest/gtest.h>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_piece_webview/downloads.hpp>

#include "support.hpp"

using namespace webview_support;
using namespace zub_piece_webview::browsing;

namespace {

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// Offers a download and keeps the handler's events and the answer.
struct Offer {
    std::shared_ptr<std::vector<DownloadEvent>> events = std::make_shared<std::vector<DownloadEvent>>();
    std::shared_ptr<std::optional<Answer>> answer = std::make_shared<std::optional<Answer>>();

    DownloadResponder responder(std::uint64_t id)
    {
        auto a = answer;
        return DownloadResponder(Reply(id, [a](std::uint64_t, Answer given) { *a = std::move(given); }));
    }
    DownloadHandler handler()
    {
        auto e = events;
        return [e](const DownloadEvent& event) { e->push_back(event); };
    }
};

} // namespace

TEST(SanitizeFileName, Table)
{
    struct Case {
        std::string_view in, out;
    };
    Case cases[] = {
        { "  report.pdf \t", "report.pdf" },
        { "C:\\Users\\me\\a?.txt", "a.txt" },
        { "../a:b.txt", "ab.txt" },
        { "...", "download" },
        { "", "download" },
        { ". hidden", "hidden" },
        { "be\x07ll.txt", "bell.txt" },
        { "a|b", "ab" },
        { "\"*:<>?|", "download" },
        { "\xC2\xA0name\xE3\x80\x80", "name" },
        { "dir/", "download" },
        { "na\xC2\x85me", "name" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_file_name(c.in, "download"), c.out) << c.in;
}

// A name the file system cannot create, with the engine's ".wkdownload"
// added while it downloads, is shortened to 244 bytes, keeping its extension
// and never splitting a character.
TEST(SanitizeFileName, LongNamesAreShortenedKeepingTheExtension)
{
    const std::string e_acute = "\xC3\xA9";
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += e_acute;
    struct Case {
        std::string in, out;
        const char* why;
    };
    const Case cases[] = {
        { std::string(300, 'a') + ".pdf", std::string(240, 'a') + ".pdf", "the extension kept" },
        { std::string(244, 'b'), std::string(244, 'b'), "244 bytes fit" },
        { std::string(255, 'b'), std::string(244, 'b'), "255 bytes leave no room for the engine's temporary name" },
        { std::string(400, 'c'), std::string(244, 'c'), "no extension" },
        { "xy" + accents + ".txt", "xy" + accents.substr(0, 238) + ".txt", "cut between characters" },
        { "x" + accents + ".txt", "x" + accents.substr(0, 238) + ".txt", "a character that would be split goes" },
        { std::string(232, 'd') + " .tar.gz", std::string(232, 'd') + " .tar.gz", "short enough" },
        { std::string(260, 'f') + "." + std::string(40, 'g'), std::string(244, 'f'), "a long tail is no extension" },
        { std::string(236, 'h') + std::string(10, ' ') + ".pdf", std::string(236, 'h') + ".pdf",
          "no blank left before the dot" },
    };
    for (const auto& c : cases) {
        std::string out = sanitize_file_name(c.in, "download");
        EXPECT_EQ(out, c.out) << c.why;
        EXPECT_LE(out.size() + std::string_view(".wkdownload").size(), 255u) << c.why;
    }
}

TEST(UnusedPath, NumbersTakenNamesFromTwo)
{
    zub_base::testing::TempDir dir;
    touch(dir.path() / "report.pdf");
    touch(dir.path() / "report (2).pdf");
    touch(dir.path() / "archive.tar.gz");
    touch(dir.path() / ".profile");
    touch(dir.path() / "README");
    EXPECT_EQ(unused_path(dir.path(), "report.pdf"), dir.path() / "report (3).pdf");
    EXPECT_EQ(unused_path(dir.path(), "archive.tar.gz"), dir.path() / "archive.tar (2).gz");
    EXPECT_EQ(unused_path(dir.path(), ".profile"), dir.path() / ".profile (2)");
    EXPECT_EQ(unused_path(dir.path(), "README"), dir.path() / "README (2)");
    EXPECT_EQ(unused_path(dir.path(), "new.txt"), dir.path() / "new.txt");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_EQ(unused_path(dir.path(), "dangling"), dir.path() / "dangling (2)")
        << "a link that leads nowhere takes its name";

    std::string longest = std::string(240, 'l') + ".bin";
    touch(dir.path() / longest);
    auto numbered = unused_path(dir.path(), longest).filename().string();
    EXPECT_EQ(numbered, std::string(236, 'l') + " (2).bin") << "the number fits in 244 bytes";
}

TEST(Downloads, SavingIntoTheDownloadsFolder)
{
    on_fresh_thread([] {
        zub_base::testing::TempDir dir;
        zub_base::testing::ScopedEnv home("HOME", dir.path().c_str());
        ASSERT_EQ(downloads_dir(), dir.path() / "Downloads");
        std::filesystem::create_directories(dir.path() / "Downloads");
        touch(dir.path() / "Downloads" / "a.txt");

        Offer offer;
        offer.responder(5).save_to_downloads("../a.txt", offer.handler());
        ASSERT_TRUE(*offer.answer);
        EXPECT_TRUE((*offer.answer)->ok);
        EXPECT_EQ((*offer.answer)->paths, (std::vector<std::string> { (dir.path() / "Downloads" / "a (2).txt").string() }));
        EXPECT_TRUE(download_routed(5));

        download_event(5, { DownloadEvent::Progress { 10, 20 } });
        download_event(5, { DownloadEvent::Finished { "/done" } });
        download_event(5, { DownloadEvent::Progress { 1, std::nullopt } });
        EXPECT_EQ(*offer.events, (std::vector<DownloadEvent> { { DownloadEvent::Progress { 10, 20 } }, { DownloadEvent::Finished { "/done" } } }))
            << "events after the end are dropped";
        EXPECT_FALSE(download_routed(5));
    });
}

TEST(Downloads, NoHomeMeansNoDownloadsFolder)
{
    for (const char* value : { static_cast<const char*>(nullptr), "" }) {
        on_fresh_thread([value] {
            zub_base::testing::ScopedEnv home("HOME", value);
            EXPECT_EQ(downloads_dir(), std::nullopt) << "an empty HOME is no home, never the relative Downloads";
            Offer offer;
            offer.responder(1).save_to_downloads("a.txt", offer.handler());
            ASSERT_TRUE(*offer.answer);
            EXPECT_FALSE((*offer.answer)->ok);
            EXPECT_EQ(*offer.events, (std::vector<DownloadEvent> { { DownloadEvent::Failed { "no Downloads folder" } } }));
            EXPECT_FALSE(std::filesystem::exists("Downloads"));
        });
    }
}

TEST(Downloads, CancelOnlyWhatWasAccepted)
{
    on_fresh_thread([] {
        auto cancelled = std::make_shared<std::vector<std::uint64_t>>();
        install_download_canceller([cancelled](std::uint64_t id) { cancelled->push_back(id); });
        Offer pending;
        auto responder = pending.responder(3);
        cancel_download(3);
        EXPECT_TRUE(cancelled->empty()) << "never accepted: the offer stays pending";
        EXPECT_FALSE(*pending.answer);
        std::move(responder).save_to("/tmp/x", pending.handler());
        cancel_download(3);
        EXPECT_EQ(*cancelled, (std::vector<std::uint64_t> { 3 }));
        download_event(3, { DownloadEvent::Failed { "canceled" } });
        cancel_download(3);
        EXPECT_EQ(cancelled->size(), 1u) << "ended: nothing to cancel";
    });
}

TEST(Downloads, OpenAndRemove)
{
    on_fresh_thread([] {
        WebHarness h;
        h.kit->set_application_handlers({ zub_spec::Application { "viewer.desktop", "Viewer" } });
        EXPECT_FALSE(open_download("relative/file.pdf"));
        EXPECT_TRUE(open_download("/tmp/a b#1%.pdf"));
        auto calls = h.kit->calls_named("open_url");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].detail, "file:///tmp/a%20b%231%25.pdf");

        zub_base::testing::TempDir dir;
        touch(dir.path() / "f");
        remove_download((dir.path() / "f").string());
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "f"));
        remove_download((dir.path() / "missing").string());
    });
}

// Whether the open reached an application is told: a file no application
// takes is a failure naming it, and nothing is handed to the system.
TEST(Downloads, OpeningTellsWhetherAnApplicationTookTheFile)
{
    struct Case {
        const char* name;
        std::vector<zub_spec::Application> handlers;
        std::size_t opened;
        std::optional<zub_spec::ApplicationError> error;
    };
    const Case cases[] = {
        { "an application takes it", { zub_spec::Application { "viewer.desktop", "Viewer" } }, 1, std::nullopt },
        { "no application takes it",
          {},
          0,
          zub_spec::ApplicationError { zub_spec::ApplicationError::Kind::NotFound, "/tmp/report.unknown" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_fresh_thread([&c] {
            WebHarness h;
            h.kit->set_application_handlers(c.handlers);
            int told = 0;
            std::optional<zub_spec::ApplicationError> error;
            EXPECT_TRUE(open_download("/tmp/report.unknown", [&](zub_base::Result<void, zub_spec::ApplicationError> r) {
                ++told;
                if (!r.is_ok())
                    error = r.error();
            }));
            EXPECT_EQ(told, 1) << "told once";
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(h.kit->calls_named("open_url").size(), c.opened);
            EXPECT_EQ(h.kit->calls_named("application_handlers").size(), 1u);
        });
    }
    on_fresh_thread([] {
        WebHarness h;
        bool told = false;
        EXPECT_FALSE(open_download("relative/report.pdf", [&](auto) { told = true; }));
        EXPECT_FALSE(told) << "a path that is no address is answered by the result alone";
    });
}
