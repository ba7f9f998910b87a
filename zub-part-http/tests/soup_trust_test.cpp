// The table of open server-trust questions of one libsoup exchange: who
// asks waits for the answer, and every way an exchange ends releases it.

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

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
        EXPECT_EQ(kind(x.questions->ask(question_for("a.example"))), kind(c.reply)) << "served at once";
        EXPECT_EQ(kind(x.questions->ask(question_for("a.example"))), kind(c.reply));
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
        std::optional<Answer> got;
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
        ASSERT_TRUE(seen && got);
        EXPECT_EQ(kind(*got), by_close ? kind(answer::Cancel {}) : kind(answer::Reject {}));
        EXPECT_EQ(x.questions->rejected(), !by_close);
        EXPECT_EQ(x.questions->cancelled(), by_close);
    }
}

TEST(TrustQuestions, AfterTheEndQuestionsGetDefaultHandlingAtOnce)
{
    Exchange closed;
    closed.questions->close();
    EXPECT_EQ(kind(closed.questions->ask(question_for("c.example"))), kind(answer::Default {}));
    EXPECT_TRUE(closed.ids.empty()) << "the sink never sees it";

    Exchange sinkless;
    sinkless.has_sink = false;
    EXPECT_EQ(kind(sinkless.questions->ask(question_for("c.example"))), kind(answer::Default {}));
    sinkless.questions->answer(1, answer::Reject {});
    EXPECT_FALSE(sinkless.questions->rejected()) << "a dropped question takes no answer";
}
