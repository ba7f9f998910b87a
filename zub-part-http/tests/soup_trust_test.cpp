// The table of open server-trust questions of one libsoup exchange: who
// asks waits for the answer, and every way an exchange ends releases it.

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include <zub_base/g_object.hpp>
#include <zub_part_http/test_certificates.hpp>

#include "soup_trust.hpp"

using namespace zub_part_http;

namespace {

ServerTrust question_for(std::string host) { return ServerTrust { std::move(host), {}, std::nullopt, true }; }

// An exchange whose sink answers each question as it arrives, or keeps it.
struct Exchange {
    std::mutex mutex;
    std::condition_variable asked;
    std::vector<std::uint64_t> ids;
    std::optional<Answer> reply; // none: leave the question open
    bool has_sink = true;
    std::shared_ptr<TrustQuestions> questions = std::make_shared<TrustQuestions>([this](Event event) {
        std::lock_guard lock(mutex);
        if (!has_sink)
            return false;
        auto id = std::get<event::Asks>(event).id;
        ids.push_back(id);
        asked.notify_all();
        if (reply)
            questions->answer(id, *reply);
        return true;
    });
};

std::size_t kind(const Answer& a) { return a.index(); }

} // namespace

TEST(TrustQuestions, AnswersFromInsideTheSinkAndWhatTheyLeaveBehind)
{
    struct Case {
        const char* why;
        Answer reply;
        bool rejected;
        bool cancelled;
    };
    const Case cases[] = {
        { "trust", answer::Trust {}, false, false },
        { "reject marks the certificate rejected", answer::Reject {}, true, false },
        { "cancel marks the question cancelled", answer::Cancel {}, false, true },
        { "default", answer::Default {}, false, false },
        { "credentials are only default handling here", answer::Credentials { "u", "p" }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Exchange x;
        x.reply = c.reply;
        EXPECT_EQ(kind(x.questions->ask(question_for("a.example")).value()), kind(c.reply)) << "served at once";
        EXPECT_EQ(kind(x.questions->ask(question_for("a.example")).value()), kind(c.reply));
        EXPECT_EQ(x.ids, (std::vector<std::uint64_t> { 1, 2 })) << "ids count from 1";
        EXPECT_EQ(x.questions->rejected(), c.rejected);
        EXPECT_EQ(x.questions->cancelled(), c.cancelled);
        EXPECT_EQ(trust_outcome(*x.questions, HttpError::tls("handshake failed")),
                  c.rejected    ? HttpError::tls("the server is not trusted")
                  : c.cancelled ? HttpError::cancelled()
                                : HttpError::tls("handshake failed"));
    }
}

TEST(TrustQuestions, AWaitingAskIsReleasedByItsAnswerOrByTheEnd)
{
    for (bool by_close : { false, true }) {
        SCOPED_TRACE(by_close ? "the exchange ends" : "the client answers from another thread");
        Exchange x;
        std::optional<std::optional<Answer>> got;
        std::thread asker([&] { got = x.questions->ask(question_for("b.example")); });
        bool seen;
        {
            std::unique_lock lock(x.mutex);
            seen = x.asked.wait_for(lock, std::chrono::seconds(60), [&] { return !x.ids.empty(); });
        }
        if (!seen || by_close) {
            x.questions->close();
        } else {
            x.questions->answer(99, answer::Trust {}); // not pending: ignored
            x.questions->answer(1, answer::Reject {});
            x.questions->answer(1, answer::Trust {}); // answered already: ignored
        }
        asker.join();
        ASSERT_TRUE(seen && got && *got);
        EXPECT_EQ(kind(**got), by_close ? kind(answer::Cancel {}) : kind(answer::Reject {}));
        EXPECT_EQ(x.questions->rejected(), !by_close);
        EXPECT_EQ(x.questions->cancelled(), by_close);
    }
}

TEST(TrustQuestions, AfterTheEndQuestionsAreNotAsked)
{
    Exchange closed;
    closed.questions->close();
    EXPECT_FALSE(closed.questions->ask(question_for("c.example")));
    EXPECT_TRUE(closed.ids.empty()) << "the sink never sees it";

    Exchange sinkless;
    sinkless.has_sink = false;
    EXPECT_FALSE(sinkless.questions->ask(question_for("c.example")));
    sinkless.questions->answer(1, answer::Reject {});
    EXPECT_FALSE(sinkless.questions->rejected()) << "a dropped question takes no answer";
}

TEST(TrustDatabase, VerifiesThenLetsTheClientDecide)
{
    const auto& certs = zub_part_http::testing::TestCertificates::shared().value();
    auto chain = zub_base::adopt_object(
        g_tls_certificate_new_from_pem(certs.server_pem.data(), static_cast<gssize>(certs.server_pem.size()), nullptr));
    auto anchor = zub_base::adopt_object(
        g_tls_certificate_new_from_pem(certs.authority_pem.data(), static_cast<gssize>(certs.authority_pem.size()), nullptr));
    ASSERT_TRUE(chain && anchor);
    ASSERT_TRUE(g_tls_certificate_get_issuer(chain.get())) << "the server's PEM carries its authority";
    auto loopback = zub_base::adopt_object(g_network_address_new("127.0.0.1", 443));
    auto elsewhere = zub_base::adopt_object(g_network_address_new("elsewhere.example", 443));

    enum class Questions { None, Open, Closed, Gone };
    struct Case {
        const char* why;
        bool anchored;
        Questions questions;
        std::optional<Answer> reply;
        bool right_host;
        bool accepted;
    };
    const Case cases[] = {
        { "the anchor alone", true, Questions::None, std::nullopt, true, true },
        { "the anchor, for another host", true, Questions::None, std::nullopt, false, false },
        { "an unknown authority", false, Questions::None, std::nullopt, true, false },
        { "trust overrides an unknown authority", false, Questions::Open, answer::Trust {}, true, true },
        { "reject overrides the anchor", true, Questions::Open, answer::Reject {}, true, false },
        { "cancel refuses", true, Questions::Open, answer::Cancel {}, true, false },
        { "default keeps the anchor's verdict", true, Questions::Open, answer::Default {}, true, true },
        { "default keeps an unknown authority's verdict", false, Questions::Open, answer::Default {}, true, false },
        { "an ended exchange decides nothing", true, Questions::Closed, std::nullopt, true, false },
        { "a dropped exchange decides nothing", true, Questions::Gone, std::nullopt, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Exchange x;
        x.reply = c.reply;
        if (c.questions == Questions::Closed)
            x.questions->close();
        std::shared_ptr<TrustQuestions> questions = c.questions == Questions::None ? nullptr : x.questions;
        auto db = zub_base::adopt_object(make_trust_database(c.anchored ? anchor.get() : nullptr, questions, "127.0.0.1"));
        if (c.questions == Questions::Gone) {
            x.questions.reset();
            questions.reset();
        }
        GError* error = nullptr;
        GTlsCertificateFlags flags = g_tls_database_verify_chain(db.get(), chain.get(), G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                                                 c.right_host ? loopback.get() : elsewhere.get(), nullptr,
                                                                 G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
        EXPECT_EQ(error, nullptr);
        if (error)
            g_error_free(error);
        EXPECT_EQ(flags == 0, c.accepted) << "flags " << flags;
        EXPECT_EQ(x.ids.size(), c.questions == Questions::Open ? 1u : 0u) << "asked only while the exchange is open";
    }
}
