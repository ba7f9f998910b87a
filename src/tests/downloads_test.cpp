// Downloads: the offer and its dialog, progress events, the status line,
// the saved form with its limit and strict reading, dismissing and clearing.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <velto_model/tabs.hpp>
#include <zub_core/present/present.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_part_preferences/store.hpp>
#include <zub_piece_webview/downloads.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/res.hpp>

#include "support/catalogs.hpp"
#include "support/loop.hpp"

using namespace zubapp;
using namespace zubapp::downloads;
using zub_piece_webview::browsing::Answer;
using zub_piece_webview::browsing::DownloadEvent;
using zub_piece_webview::browsing::DownloadRequest;
using zub_piece_webview::browsing::DownloadResponder;
using zub_piece_webview::browsing::Reply;

namespace {

std::optional<std::string> saved_text(std::string_view key)
{
    return zub_part_preferences::typed::current_store()->get(key);
}

class DownloadsTest : public test_loop::LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        test_catalogs::install();
        ASSERT_TRUE(zub_core::present::set_presentation_mode(zub_core::present::PresentationMode::Scripted).is_ok());
        list_signal().set({});
        pane = in_scope([] { return zub_reactive::Signal<std::optional<library::Pane>>::create(std::nullopt); });
    }

    // Offers a download and answers its dialog; the web view's answer comes back.
    std::optional<Answer> offer_and_answer(DownloadRequest request, std::uint64_t id, bool accept,
                                           std::string* message = nullptr,
                                           velto_model::Privacy privacy = velto_model::Privacy::Normal)
    {
        auto answer = std::make_shared<std::optional<Answer>>();
        DownloadResponder responder(Reply(id, [answer](std::uint64_t, Answer a) { *answer = std::move(a); }));
        in_scope([&] { offer(std::move(request), std::move(responder), pane, privacy); });
        loop().run_ready();
        auto pending = zub_core::present::pending_presentation();
        EXPECT_TRUE(pending.has_value());
        if (!pending)
            return std::nullopt;
        const auto& alert = std::get<zub_spec::present::Alert>(pending->second.value);
        title = alert.title;
        buttons.clear();
        for (const auto& b : alert.buttons)
            buttons.push_back(b.title);
        if (message)
            *message = alert.message.value_or("");
        zub_core::present::respond_presentation(pending->first, zub_spec::PresentResult { zub_spec::PresentResult::Button { accept ? 1u : 0u } });
        loop().run_ready();
        return *answer;
    }
    static Download entry(std::uint64_t id)
    {
        for (const auto& d : list_signal().get_untracked())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "no entry " << id;
        return {};
    }

    zub_reactive::Signal<std::optional<library::Pane>> pane = zub_reactive::Signal<std::optional<library::Pane>>::global(std::nullopt);

    std::string title;
    std::vector<std::string> buttons;
};

Download done(std::uint64_t id, std::string name)
{
    return Download { id, name, "https://files.test/" + name, "/tmp/" + name, 10, 10, Download::Done {} };
}

} // namespace

TEST_F(DownloadsTest, AnAcceptedOfferSavesIntoDownloadsAndFollowsItsEvents)
{
    std::string message;
    auto answer = offer_and_answer(DownloadRequest { "https://files.test/report.pdf", "report.pdf", "application/pdf", 1'500'000 }, 41, true, &message);
    EXPECT_EQ(zub_localization::strip_isolates(title), "Download “report.pdf”?");
    EXPECT_EQ(message, "1.5 MB");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1], "Download");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok);
    ASSERT_EQ(answer->paths.size(), 1u);
    EXPECT_EQ(std::filesystem::path(answer->paths[0]), std::filesystem::path(std::getenv("HOME")) / "Downloads" / "report.pdf");
    EXPECT_EQ(pane.get_untracked(), library::Pane::Downloads) << "the library opens on the downloads";

    Download d = entry(41);
    EXPECT_EQ(d.name, "report.pdf");
    EXPECT_EQ(d.total, 1'500'000u);
    EXPECT_TRUE(d.running());
    EXPECT_FALSE(in_scope([] { return any_finished(); }));

    zub_piece_webview::browsing::download_event(41, DownloadEvent { DownloadEvent::Progress { 512, std::nullopt } });
    EXPECT_EQ(zub_localization::strip_isolates(entry(41).status()), "512 bytes of 1.5 MB") << "a progress event without a total keeps the known one";
    zub_piece_webview::browsing::download_event(41, DownloadEvent { DownloadEvent::Finished { "/home/u/Downloads/report (2).pdf" } });
    d = entry(41);
    EXPECT_EQ(d.state, Download::State { Download::Done {} });
    EXPECT_EQ(d.name, "report (2).pdf") << "the name the free path chose";
    EXPECT_EQ(d.location, "/home/u/Downloads/report (2).pdf");
    EXPECT_EQ(d.total, 512u) << "a finished download's total is what arrived";
    EXPECT_EQ(d.status(), "512 bytes");
    auto saved = from_json(saved_text(KEY).value_or(""));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ((*saved)[0].name, "report (2).pdf");
}

// A private tab's download is listed for the run, but where it came from
// never reaches the stored list.
TEST_F(DownloadsTest, APrivateTabsDownloadIsNeverSaved)
{
    auto kept
        = offer_and_answer(DownloadRequest { "https://files.test/kept.pdf", "kept.pdf", "", std::nullopt }, 51, true);
    auto hidden = offer_and_answer(DownloadRequest { "https://secret.test/hidden.pdf", "hidden.pdf", "", std::nullopt },
                                   52, true, nullptr, velto_model::Privacy::Private);
    ASSERT_TRUE(kept && kept->ok && hidden && hidden->ok);
    zub_piece_webview::browsing::download_event(
        52, DownloadEvent { DownloadEvent::Finished { "/home/u/Downloads/hidden.pdf" } });
    zub_piece_webview::browsing::download_event(
        51, DownloadEvent { DownloadEvent::Finished { "/home/u/Downloads/kept.pdf" } });
    EXPECT_EQ(list_signal().get_untracked().size(), 2u) << "both are listed";
    std::string text = saved_text(KEY).value_or("");
    EXPECT_EQ(text.find("secret.test"), std::string::npos) << text;
    auto saved = from_json(text);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->size(), 1u);
    EXPECT_EQ((*saved)[0].name, "kept.pdf");
}

TEST_F(DownloadsTest, DecliningAnswersTheWebViewAndLeavesTheListAlone)
{
    std::string message = "unset";
    auto answer = offer_and_answer(DownloadRequest { "https://files.test/a.bin", "a.bin", "", std::nullopt }, 7, false, &message);
    EXPECT_EQ(message, "") << "no size, no message";
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(list_signal().get_untracked().empty());
    EXPECT_EQ(pane.get_untracked(), std::nullopt);
}

TEST_F(DownloadsTest, EventsAndTheStatusLine)
{
    using velto_model::tabs::format_bytes;
    ASSERT_TRUE(offer_and_answer(DownloadRequest { "https://f.test/a", "a.bin", "", 4096 }, 1, true));
    ASSERT_TRUE(offer_and_answer(DownloadRequest { "https://f.test/b", "b.bin", "", std::nullopt }, 2, true));
    ASSERT_TRUE(offer_and_answer(DownloadRequest { "https://f.test/c", "c.bin", "", std::nullopt }, 3, true));
    ASSERT_TRUE(offer_and_answer(DownloadRequest { "https://f.test/d", "d.bin", "", std::nullopt }, 4, true));
    EXPECT_EQ(list_signal().get_untracked().front().id, 4u) << "newest first";

    struct Case {
        std::uint64_t id;
        DownloadEvent event;
        std::string name;
        std::string status;
        const char* why;
    };
    const Case cases[] = {
        { 2, DownloadEvent { DownloadEvent::Progress { 1'500'000, std::nullopt } }, "b.bin", "1.5 MB", "no total: what arrived" },
        { 2, DownloadEvent { DownloadEvent::Finished { "/d/b.bin" } }, "b.bin", "1.5 MB", "the total becomes what arrived" },
        { 1, DownloadEvent { DownloadEvent::Finished { "content://provider/7" } }, "a.bin", format_bytes(4096),
          "nothing arrived: the known total stays, and a content address keeps the name" },
        { 3, DownloadEvent { DownloadEvent::Failed { "disk full" } }, "c.bin", "Failed", "the message itself is not shown" },
        { 4, DownloadEvent { DownloadEvent::Failed { "canceled" } }, "d.bin", "Canceled", "a cancellation" },
    };
    for (const auto& c : cases) {
        zub_piece_webview::browsing::download_event(c.id, c.event);
        Download d = entry(c.id);
        EXPECT_EQ(d.name, c.name) << c.why;
        EXPECT_EQ(d.status(), c.status) << c.why;
    }
    zub_piece_webview::browsing::download_event(99, DownloadEvent { DownloadEvent::Failed { "x" } });
    EXPECT_EQ(list_signal().get_untracked().size(), 4u) << "an event for no entry is ignored";
    EXPECT_TRUE(in_scope([] { return any_finished(); }));
}

TEST_F(DownloadsTest, DismissCancelsARunningEntryThenRemovesIt)
{
    std::vector<std::uint64_t> cancelled;
    zub_piece_webview::browsing::install_download_canceller([&](std::uint64_t id) {
        cancelled.push_back(id);
        zub_piece_webview::browsing::download_event(id, DownloadEvent { DownloadEvent::Failed { "canceled" } });
    });
    ASSERT_TRUE(offer_and_answer(DownloadRequest { "https://f.test/x", "x.bin", "", std::nullopt }, 5, true));
    dismiss(entry(5));
    EXPECT_EQ(cancelled, (std::vector<std::uint64_t> { 5 }));
    EXPECT_EQ(entry(5).status(), "Canceled");
    dismiss(entry(5));
    EXPECT_TRUE(list_signal().get_untracked().empty());
    zub_piece_webview::browsing::install_download_canceller({});
}

TEST_F(DownloadsTest, ClearKeepsRunningEntriesAndSaves)
{
    list_signal().set({ Download { 9, "run.bin", "u", "", 0, std::nullopt, Download::Running {} } });
    zub_part_preferences::typed::current_store()->remove(KEY);
    clear();
    EXPECT_EQ(list_signal().get_untracked().size(), 1u);
    EXPECT_EQ(saved_text(KEY), "[]") << "clear saves even when nothing changed";

    list_signal().set({ Download { 9, "run.bin", "u", "", 0, std::nullopt, Download::Running {} }, done(8, "a"),
                        Download { 7, "f", "u", "", 0, std::nullopt, Download::Failed { "no" } } });
    clear();
    ASSERT_EQ(list_signal().get_untracked().size(), 1u);
    EXPECT_EQ(list_signal().get_untracked()[0].id, 9u);
}

TEST_F(DownloadsTest, OnlyTheNewest200FinishedAreSavedAndRestoredRenumbered)
{
    std::vector<Download> list { Download { 1000, "running", "u", "", 0, std::nullopt, Download::Running {} } };
    for (int i = 0; i < 250; ++i)
        list.push_back(done(static_cast<std::uint64_t>(500 - i), "f" + std::to_string(i)));
    save(list);
    auto back = restore();
    ASSERT_EQ(back.size(), SAVED_LIMIT);
    EXPECT_EQ(back.front().name, "f0");
    EXPECT_EQ(back.back().name, "f199");
    EXPECT_EQ(back[0].id, 18446744073709551615u);
    EXPECT_EQ(back[1].id, 18446744073709551614u);
    EXPECT_EQ(back[0].state, Download::State { Download::Done {} });

    auto one = to_json({ done(3, "a.txt") });
    EXPECT_EQ(one, R"([{"id":3,"name":"a.txt","url":"https://files.test/a.txt","location":"/tmp/a.txt","received":10,"total":10,"state":"Done"}])");
}

TEST_F(DownloadsTest, TheSavedFormIsReadStrictly)
{
    struct Case {
        const char* text;
        std::optional<std::size_t> entries;
        const char* why;
    };
    const Case cases[] = {
        { R"([{"id":1,"name":"a","url":"u","location":"l","received":2,"total":null,"state":"Done","extra":true}])", 1, "unknown keys are ignored" },
        { R"([{"id":1,"name":"a","url":"u","location":"l","received":2,"state":"Running"}])", 1, "total may be missing" },
        { R"([{"id":1,"name":"a","url":"u","location":"l","received":2,"state":{"Failed":"x"}}])", 1, "the failed form" },
        { R"([{"id":1,"name":"a","location":"l","received":2,"state":"Done"}])", std::nullopt, "a required key is missing" },
        { R"([{"id":1,"name":"a","name":"b","url":"u","location":"l","received":2,"state":"Done"}])", std::nullopt, "a key twice" },
        { R"([{"id":1,"name":"a","url":"u","location":"l","received":-2,"state":"Done"}])", std::nullopt, "a negative size" },
        { R"([{"id":1,"name":"a","url":"u","location":"l","received":2,"state":"Paused"}])", std::nullopt, "an unknown state" },
        { R"({"id":1})", std::nullopt, "not an array" },
        { "[{", std::nullopt, "not JSON" },
    };
    for (const auto& c : cases) {
        auto read = from_json(c.text);
        EXPECT_EQ(read.has_value(), c.entries.has_value()) << c.why;
        if (read && c.entries) {
            EXPECT_EQ(read->size(), *c.entries) << c.why;
        }
    }
}

TEST_F(DownloadsTest, AnUnreadableSavedValueIsKeptAside)
{
    const std::string text = R"([{"id":1,"name":"a","location":"l","received":2,"state":"Done"}])";
    zub_part_preferences::typed::current_store()->set(KEY, text);
    EXPECT_TRUE(restore().empty());
    EXPECT_EQ(saved_text(std::string(KEY) + ".corrupt"), text);
}
