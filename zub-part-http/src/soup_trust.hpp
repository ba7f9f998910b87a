#pragma once

// Server trust and client identities of the libsoup transport. The TLS
// handshake verifies the server's chain through a database of ours, which
// puts the client's server-trust question and waits for the answer (on the
// transport's libsoup thread, where GIO verifies, which goes on serving the
// other exchanges meanwhile); client certificates come from the configured
// PKCS #12 identity without asking.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <libsoup/soup.h>

#include <zub_base/g_object.hpp>
#include <zub_part_http/client.hpp>

#include "soup_loop.hpp"

namespace zub_part_http {

// The questions of one exchange that wait for the client's answer. The one
// who asks blocks in `ask` (a TLS handshake); answers come from any thread.
class TrustQuestions {
public:
    // Hands one event to the exchange's sink; false when it has none any more.
    using Emit = zub_base::SharedFunction<bool(Event)>;
    // With a loop, a question asked on its thread keeps the loop running
    // until the answer comes, so that other exchanges are not held up.
    explicit TrustQuestions(Emit emit, std::shared_ptr<soup::Loop> loop = nullptr)
        : m_emit(std::move(emit)), m_loop(std::move(loop))
    {
    }

    // The answer; none at once when the exchange has ended, whose handshake
    // then fails rather than leave a connection nobody decided on.
    std::optional<Answer> ask(Question question);
    // Asks without waiting: `then` gets the answer on the thread that gives
    // it, Cancel once closed, and none at once when the exchange has ended.
    using Then = zub_base::UniqueFunction<void(std::optional<Answer>)>;
    void ask_later(Question question, Then then);
    // An id that is not pending is ignored.
    void answer(std::uint64_t id, Answer answer);
    // Answers Cancel to every pending question and to every later one.
    void close();
    // What became of the server's certificate: rejected by the client, or
    // its question cancelled.
    bool rejected() const;
    bool cancelled() const;
    // Whether a question waits for its answer.
    bool waiting() const;

private:
    void wake();

    Emit m_emit;
    std::shared_ptr<soup::Loop> m_loop;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::uint64_t, std::optional<Answer>> m_pending;
    std::map<std::uint64_t, Then> m_later;
    std::uint64_t m_last = 0;
    bool m_closed = false;
    bool m_rejected = false;
    bool m_cancelled = false;
};

// The certificate chain and key of PKCS #12 data, with its pass phrase; none
// when the data is damaged or the pass phrase wrong. Read with GnuTLS, since
// GIO's own reader first tries an empty pass phrase and takes the odd chance
// decryption that then parses badly for a refusal.
GTlsCertificate* certificate_from_pkcs12(const Bytes& data, const std::string& passphrase);

// What one transport knows about TLS: the anchors it trusts in place of the
// system's (tests), whether to ask server-trust questions, and the identity.
class SoupTrust : public std::enable_shared_from_this<SoupTrust> {
public:
    SoupTrust(const TransportConfig& config, const std::optional<std::string>& anchor_pem);
    ~SoupTrust();
    SoupTrust(const SoupTrust&) = delete;
    SoupTrust& operator=(const SoupTrust&) = delete;

    // For the session when no question is asked; none keeps the system's.
    GTlsDatabase* session_database() const { return m_session_database.get(); }
    GTlsCertificate* anchor() const { return m_anchor.get(); }
    // Connects the TLS signals of one exchange's message; loop thread only.
    void watch(SoupMessage* message, const std::shared_ptr<TrustQuestions>& questions);

    // Every exchange's questions, so that the end of the transport can
    // release handshakes still waiting for an answer.
    void track(const std::shared_ptr<TrustQuestions>& questions);
    void close_questions();

    // For the session when an identity is configured (a new reference), else
    // none: it answers every client-certificate request of the session.
    GTlsInteraction* make_identity_interaction();

    // Imported on first use; none while the import fails (tried again later).
    GTlsCertificate* identity_certificate();

private:
    zub_base::GObjectRef<GTlsCertificate> m_anchor;
    zub_base::GObjectRef<GTlsDatabase> m_session_database;
    bool m_ask = false;
    std::optional<Identity> m_identity;
    std::mutex m_identity_mutex;
    zub_base::GObjectRef<GTlsCertificate> m_identity_certificate;
    std::mutex m_tracked_mutex;
    std::vector<std::weak_ptr<TrustQuestions>> m_tracked;
};

// A database that verifies against `anchor` (none: the system's authorities)
// and then, with questions, asks the client about `host`; a new reference.
GTlsDatabase* make_trust_database(GTlsCertificate* anchor, const std::shared_ptr<TrustQuestions>& questions, std::string host);

// The error an exchange ends with once its handshake failed after a question.
HttpError trust_outcome(const TrustQuestions& questions, HttpError error);

// Keeps what the handshake of `message` found wrong with the server's
// certificate, so that its failure can say why; loop thread only.
void watch_certificate_errors(SoupMessage* message);
// The client's error for a failed exchange of `message`: a refused
// certificate names its faults (expired, unknown issuer, wrong host).
HttpError failure_of(SoupMessage* message, const GError* error);

} // namespace zub_part_http
