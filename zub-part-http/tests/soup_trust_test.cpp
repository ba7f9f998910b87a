// The table of open server-trust questions of one libsoup exchange: who
// asks waits for the answer, and every way an exchange ends releases it.

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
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

// PKCS #12 data made by the test certificates, with the pass phrase
// "cac943f7b", that GIO's own reader refused: decrypting it with an empty pass
// phrase happens to leave valid padding, and the garbage fails to parse.
constexpr const char* REFUSED_BY_GIO_PKCS12
    = "MIIEtgIBAzCCBG0GCSqGSIb3DQEHAaCCBF4EggRaMIIEVjCCAsgGCSqGSIb3DQEHBqCCArkwggK1AgEAMIICrgYJKoZIhvcNAQcB"
      "MF0GCSqGSIb3DQEFDTBQMC8GCSqGSIb3DQEFDDAiBA+fvw1N94Ym0bnrfSPIPhICAwknwDAKBggqhkiG9w0CCTAdBglghkgBZQME"
      "ASoEEGX30CajYOl2MrgDnQkhY7aAggJATLODGMYWd3UbsYhiD0Hx6/Fcy3u5LRAla7v9dtzhn/AJZMiJkn37qNv0X0DpvDPhvyw+"
      "qVMdIEhCEsvL12NJpQoona3MqevkuFSNzSKQ5Z9xw3JmEzwkF/gJco1sOWR/zEpaoDxeOQZEv1FflgN5AILIoiiBOnADpquNLXJ8"
      "iuL6UrPxnV+VmUpI8JHwTWFEG/zNG7eAl11w7l4w+cnvHelFTPhODvARcf99GMen+5nx5J80vvVULEqmJZRzEPc+UO70+x6aY3Uw"
      "uKhnVfJrdkcEGMNAsWD/s/M2cc9T1X56ZJAewJdQ8CWNDpmjPT2mFxr7TkxgpC49i34i6HPVW35ZpyX6qD65S611A8koSPbw4eXO"
      "04XgyTXNSHyTNTMl0r+09OPQJPBk9p1s8S1fh++VbndjY7nDTyXgQrNTVi4uAXoGDhBLLAgknWpts1qkC2GDMITwcKyMm42V7a5C"
      "sD/Pd/9/ZPOx49WoJy2nJSGI39eg/P2MozFVGQIB+yF0WTobZLtli2iRXHsWJB9eqsI1Itu8JdV/xgho+lZ0Kj3tCJ8yD0M20t5D"
      "AkDy2VVvEJCYS1sMAYoj7h/tVNtwCtAk571klv2NOMJBEgFWyfEGhp7G56zrlQBgIel/5Ct7fxj0Bk6k7f59BxllI/j7ku5iHRgX"
      "ruG3f+B/ZLDZXWYuHWG3qVNNiQkNQo43nLsqcmF2pgBTUPMKCowbg+34//MzpHHjfhjLPNQj9xB3+CfZH8x06DkelYCJ64pttoRG"
      "MIIBhgYJKoZIhvcNAQcBoIIBdwSCAXMwggFvMIIBawYLKoZIhvcNAQwKAQKgggEEMIIBADBbBgkqhkiG9w0BBQ0wTjAtBgkqhkiG"
      "9w0BBQwwIAQNow8f9pjAYhO8yNDARgIDCSfAMAoGCCqGSIb3DQIJMB0GCWCGSAFlAwQBKgQQB2K5zWLL0kgo+zE1lf41qQSBoHwo"
      "8WQhWzAE98KwSrpU0H+QKBvkqrdanfiwWE3R/kTIRef9YJAz+vMD/bq0mQNn8GolR4SjG7eCJWAm3VdHSF3y9fN4PwPA1EpNi3jx"
      "+4nn598zSpqcnGkeL5leKI3dUqKyt3aE6iLJHYSAy8mrjqpUOVDqMhsFM0HLnGba0ufRxbs2NorbiGFydItxxwygDN4uMsQwoT3y"
      "X2xl/SR8CYMxVDAjBgkqhkiG9w0BCRUxFgQUkabib4mLEXUPNNoWklPJ9udgqPswLQYJKoZIhvcNAQkUMSAeHgBaAHUAYgAgAHQA"
      "ZQBzAHQAIABjAGwAaQBlAG4AdDBAMC8wCwYJYIZIAWUDBAIBBCC67p+YiRU9AuZP+cNlrxP5qrogjZUfg4gKSK+vnK/wbgQII7/a"
      "0q/eJrgCAwknwA==";

TEST(Pkcs12Identity, TheChainAndKeyAreReadWithTheirPassPhraseAndNothingElse)
{
    gsize size = 0;
    zub_base::GFreed<guchar> decoded(g_base64_decode(REFUSED_BY_GIO_PKCS12, &size));
    const Bytes refused(decoded.get(), decoded.get() + size);
    const Bytes fresh = zub_part_http::testing::TestCertificates::shared().value().client_pkcs12;
    const std::string fresh_passphrase = zub_part_http::testing::TestCertificates::shared().value().client_passphrase;
    struct Case {
        const char* why;
        const Bytes& data;
        std::string passphrase;
        bool read;
    };
    const Bytes damaged { 0x30, 0x03, 1, 2, 3 };
    const Bytes empty;
    const Case cases[] = {
        { "data made in this run", fresh, fresh_passphrase, true },
        { "data whose decryption with no pass phrase looks sound", refused, "cac943f7b", true },
        { "the wrong pass phrase", fresh, "wrong", false },
        { "no pass phrase for data that needs one", refused, "", false },
        { "damaged data", damaged, "x", false },
        { "no data", empty, "x", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto certificate = zub_base::adopt_object(certificate_from_pkcs12(c.data, c.passphrase));
        ASSERT_EQ(certificate.get() != nullptr, c.read);
        if (!certificate)
            continue;
        zub_base::OwnedString subject(g_tls_certificate_get_subject_name(certificate.get()));
        EXPECT_STREQ(subject.get(), "CN=Zub test client");
        gchar* key = nullptr;
        g_object_get(certificate.get(), "private-key-pem", &key, nullptr);
        zub_base::OwnedString owned_key(key);
        ASSERT_NE(key, nullptr) << "the key comes with the certificate";
        EXPECT_NE(std::string_view(key).find("PRIVATE KEY"), std::string_view::npos);
    }
}
