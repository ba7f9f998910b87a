#include "soup_trust.hpp"

#include <climits>
#include <optional>
#include <vector>

#include <dlfcn.h>

#include <gnutls/gnutls.h>
#include <gnutls/pkcs12.h>
#include <gnutls/x509.h>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_base/log.hpp>

namespace zub_part_http {

// ---- Questions ----

std::optional<Answer> TrustQuestions::ask(Question question)
{
    std::uint64_t id;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return std::nullopt;
        id = ++m_last;
        m_pending[id];
    }
    // Registered before the sink sees it, so an answer from inside the sink counts.
    if (!m_emit(event::Asks { std::move(question), id })) {
        std::lock_guard lock(m_mutex);
        m_pending.erase(id);
        return std::nullopt;
    }
    std::unique_lock lock(m_mutex);
    if (m_loop && m_loop->on_loop_thread()) {
        // The answer may depend on other exchanges of this loop, and must
        // not hold them up: the loop runs here until it comes.
        ++m_loop->nested;
        while (!m_pending[id].has_value()) {
            lock.unlock();
            g_main_context_iteration(m_loop->context, TRUE);
            lock.lock();
        }
        --m_loop->nested;
    } else {
        m_answered.wait(lock, [&] { return m_pending[id].has_value(); });
    }
    Answer result = std::move(*m_pending[id]);
    m_pending.erase(id);
    return result;
}

void TrustQuestions::ask_later(Question question, Then then)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed) {
            id = ++m_last;
            m_later.emplace(id, std::move(then));
        }
    }
    if (id == 0) {
        then(std::nullopt);
        return;
    }
    // Registered before the sink sees it, so an answer from inside the sink counts.
    if (!m_emit(event::Asks { std::move(question), id })) {
        Then dropped;
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_later.find(id); it != m_later.end()) {
                dropped = std::move(it->second);
                m_later.erase(it);
            }
        }
        if (dropped)
            dropped(std::nullopt);
    }
}

void TrustQuestions::answer(std::uint64_t id, Answer given)
{
    Then then;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_later.find(id); it != m_later.end()) {
            then = std::move(it->second);
            m_later.erase(it);
            if (std::holds_alternative<answer::Cancel>(given))
                m_cancelled = true;
        }
    }
    if (then) {
        then(std::move(given));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        auto it = m_pending.find(id);
        if (it == m_pending.end() || it->second)
            return;
        if (std::holds_alternative<answer::Reject>(given))
            m_rejected = true;
        else if (std::holds_alternative<answer::Cancel>(given))
            m_cancelled = true;
        it->second = std::move(given);
    }
    wake();
}

void TrustQuestions::wake()
{
    m_answered.notify_all();
    if (m_loop)
        g_main_context_wakeup(m_loop->context);
}

bool TrustQuestions::waiting() const
{
    std::lock_guard lock(m_mutex);
    if (!m_later.empty())
        return true;
    for (const auto& [id, given] : m_pending)
        if (!given)
            return true;
    return false;
}

void TrustQuestions::close()
{
    std::map<std::uint64_t, Then> later;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        later = std::move(m_later);
        m_later.clear();
        if (!later.empty())
            m_cancelled = true;
        for (auto& [id, given] : m_pending)
            if (!given) {
                given = answer::Cancel {};
                m_cancelled = true;
            }
    }
    for (auto& [id, then] : later)
        then(answer::Cancel {});
    wake();
}

bool TrustQuestions::rejected() const
{
    std::lock_guard lock(m_mutex);
    return m_rejected;
}

bool TrustQuestions::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

HttpError trust_outcome(const TrustQuestions& questions, HttpError error)
{
    if (questions.rejected())
        return HttpError::tls("the server is not trusted");
    if (questions.cancelled())
        return HttpError::cancelled();
    return error;
}

namespace {

// ---- The verifying database ----

// Verifies against the anchor when there is one, else the system's
// database; then, for an exchange that asks, lets the client decide.
struct TrustDatabase {
    GTlsDatabase parent;
    GTlsDatabase* system;
    GTlsCertificate* anchor;
    std::weak_ptr<TrustQuestions>* questions;
    std::string* host;
};

struct TrustDatabaseClass {
    GTlsDatabaseClass parent;
};

GType trust_database_type();

TrustDatabase* as_trust(gpointer p) { return reinterpret_cast<TrustDatabase*>(p); }

std::string certificate_der(GTlsCertificate* certificate)
{
    GByteArray* filled = nullptr;
    g_object_get(certificate, "certificate", &filled, nullptr);
    zub_base::OwnedByteArray der(filled);
    if (!der)
        return {};
    return std::string(reinterpret_cast<const char*>(der->data), der->len);
}

std::string describe(GTlsCertificateFlags errors)
{
    static constexpr std::pair<GTlsCertificateFlags, const char*> TEXTS[] = {
        { G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate's issuer is not known" },
        { G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not match the host" },
        { G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet" },
        { G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired" },
        { G_TLS_CERTIFICATE_REVOKED, "the certificate was revoked" },
        { G_TLS_CERTIFICATE_INSECURE, "the certificate's algorithm is insecure" },
    };
    std::string out;
    for (const auto& [flag, text] : TEXTS)
        if (errors & flag)
            out += (out.empty() ? "" : "; ") + std::string(text);
    return out.empty() ? "the certificate is not trusted" : out;
}

GTlsCertificateFlags verify_chain(GTlsDatabase* self, GTlsCertificate* chain, const gchar* purpose, GSocketConnectable* identity,
                                  GTlsInteraction* interaction, GTlsDatabaseVerifyFlags flags, GCancellable* cancellable,
                                  GError** error)
{
    TrustDatabase* db = as_trust(self);
    GTlsCertificateFlags errors;
    if (db->anchor) {
        errors = g_tls_certificate_verify(chain, identity, db->anchor);
    } else {
        errors = g_tls_database_verify_chain(db->system, chain, purpose, identity, interaction, flags, cancellable, error);
        if (error && *error)
            return errors;
    }
    if (!db->questions)
        return errors;
    // A connection whose exchange has ended might serve the next one, which
    // must not inherit a chain that nobody checked against its pins.
    auto refused = static_cast<GTlsCertificateFlags>(errors | G_TLS_CERTIFICATE_GENERIC_ERROR);
    std::shared_ptr<TrustQuestions> questions = db->questions->lock();
    if (!questions)
        return refused;

    ServerTrust trust;
    trust.host = *db->host;
    for (GTlsCertificate* c = chain; c; c = g_tls_certificate_get_issuer(c))
        trust.certificates.push_back(certificate_der(c));
    trust.platform_trusted = errors == 0;
    if (errors != 0)
        trust.error = describe(errors);
    std::optional<Answer> given = questions->ask(std::move(trust));
    if (!given)
        return refused;
    if (std::holds_alternative<answer::Trust>(*given))
        return static_cast<GTlsCertificateFlags>(0);
    if (std::holds_alternative<answer::Reject>(*given) || std::holds_alternative<answer::Cancel>(*given))
        return refused;
    return errors;
}

// The lookups go to the system's database, which knows the issuers.
GTlsCertificate* lookup_issuer(GTlsDatabase* self, GTlsCertificate* certificate, GTlsInteraction* interaction,
                               GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error)
{
    return g_tls_database_lookup_certificate_issuer(as_trust(self)->system, certificate, interaction, flags, cancellable, error);
}

GList* lookup_issued_by(GTlsDatabase* self, GByteArray* issuer, GTlsInteraction* interaction, GTlsDatabaseLookupFlags flags,
                        GCancellable* cancellable, GError** error)
{
    return g_tls_database_lookup_certificates_issued_by(as_trust(self)->system, issuer, interaction, flags, cancellable, error);
}

gchar* create_handle(GTlsDatabase* self, GTlsCertificate* certificate)
{
    return g_tls_database_create_certificate_handle(as_trust(self)->system, certificate);
}

GTlsCertificate* lookup_for_handle(GTlsDatabase* self, const gchar* handle, GTlsInteraction* interaction,
                                   GTlsDatabaseLookupFlags flags, GCancellable* cancellable, GError** error)
{
    return g_tls_database_lookup_certificate_for_handle(as_trust(self)->system, handle, interaction, flags, cancellable, error);
}

void finalize(GObject* object)
{
    TrustDatabase* db = as_trust(object);
    g_object_unref(db->system);
    if (db->anchor)
        g_object_unref(db->anchor);
    delete db->questions;
    delete db->host;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void class_init(gpointer klass, gpointer)
{
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GTlsDatabaseClass* database = G_TLS_DATABASE_CLASS(klass);
    database->verify_chain = verify_chain;
    database->lookup_certificate_issuer = lookup_issuer;
    database->lookup_certificates_issued_by = lookup_issued_by;
    database->create_certificate_handle = create_handle;
    database->lookup_certificate_for_handle = lookup_for_handle;
}

GType trust_database_type()
{
    static const GType type = g_type_register_static_simple(
        G_TYPE_TLS_DATABASE, "ZubTrustDatabase", sizeof(TrustDatabaseClass), class_init, sizeof(TrustDatabase), nullptr,
        static_cast<GTypeFlags>(0));
    return type;
}

} // namespace

GTlsDatabase* make_trust_database(GTlsCertificate* anchor, const std::shared_ptr<TrustQuestions>& questions, std::string host)
{
    TrustDatabase* db = as_trust(g_object_new(trust_database_type(), nullptr));
    db->system = g_tls_backend_get_default_database(g_tls_backend_get_default());
    db->anchor = anchor ? G_TLS_CERTIFICATE(g_object_ref(anchor)) : nullptr;
    db->questions = questions ? new std::weak_ptr<TrustQuestions>(questions) : nullptr;
    db->host = new std::string(std::move(host));
    return G_TLS_DATABASE(db);
}

namespace {

struct Watch {
    std::shared_ptr<SoupTrust> trust;
    std::weak_ptr<TrustQuestions> questions;
    std::string host;
};

void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data)
{
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CONNECTION(connection))
        return;
    auto* watch = static_cast<Watch*>(data);
    auto questions = watch->questions.lock();
    if (!questions)
        return;
    auto db = zub_base::adopt_object(make_trust_database(watch->trust->anchor(), questions, watch->host));
    g_tls_connection_set_database(G_TLS_CONNECTION(connection), db.get());
}

// ---- The identity for client-certificate requests ----

// Serves every connection of the session, WebSockets included.
struct IdentityInteraction {
    GTlsInteraction parent;
    std::shared_ptr<SoupTrust>* trust;
};

struct IdentityInteractionClass {
    GTlsInteractionClass parent;
};

GTlsInteractionResult request_certificate(GTlsInteraction* self, GTlsConnection* connection, GTlsCertificateRequestFlags,
                                          GCancellable*, GError**)
{
    auto certificate = zub_base::adopt_object((*reinterpret_cast<IdentityInteraction*>(self)->trust)->identity_certificate());
    if (!certificate)
        return G_TLS_INTERACTION_UNHANDLED;
    g_tls_connection_set_certificate(connection, certificate.get());
    return G_TLS_INTERACTION_HANDLED;
}

void interaction_finalize(GObject* object)
{
    delete reinterpret_cast<IdentityInteraction*>(object)->trust;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void interaction_class_init(gpointer klass, gpointer)
{
    G_OBJECT_CLASS(klass)->finalize = interaction_finalize;
    G_TLS_INTERACTION_CLASS(klass)->request_certificate = request_certificate;
}

GType identity_interaction_type()
{
    static const GType type = g_type_register_static_simple(
        G_TYPE_TLS_INTERACTION, "ZubIdentityInteraction", sizeof(IdentityInteractionClass), interaction_class_init,
        sizeof(IdentityInteraction), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

} // namespace

// ---- Client identities ----

namespace {

// GnuTLS is loaded when a client certificate is first read, not with the
// program: a start that reads none neither maps nor relocates it and the
// libraries it needs, and every later lookup of the loader passes fewer.
static_assert(GNUTLS_VERSION_MAJOR == 3, "the library's file name below is that of GnuTLS 3");
constexpr const char* GNUTLS_LIBRARY = "libgnutls.so.30";

struct Pkcs12Reader {
    decltype(&gnutls_pkcs12_init) pkcs12_init = nullptr;
    decltype(&gnutls_pkcs12_deinit) pkcs12_deinit = nullptr;
    decltype(&gnutls_pkcs12_import) pkcs12_import = nullptr;
    decltype(&gnutls_pkcs12_simple_parse) pkcs12_simple_parse = nullptr;
    decltype(&gnutls_x509_privkey_deinit) privkey_deinit = nullptr;
    decltype(&gnutls_x509_privkey_export2_pkcs8) privkey_export2_pkcs8 = nullptr;
    decltype(&gnutls_x509_crt_deinit) crt_deinit = nullptr;
    decltype(&gnutls_x509_crt_export2) crt_export2 = nullptr;
    decltype(&gnutls_memset) memset = nullptr;
    // The library's deallocator is a variable holding the function.
    gnutls_free_function* free = nullptr;
};

template <class F>
bool resolve(void* handle, const char* name, F& out)
{
    out = reinterpret_cast<F>(::dlsym(handle, name));
    return out != nullptr;
}

// Null when the library or one of its functions is missing; the library stays loaded for the process.
const Pkcs12Reader* pkcs12_reader()
{
    static const std::optional<Pkcs12Reader> reader = []() -> std::optional<Pkcs12Reader> {
        void* handle = ::dlopen(GNUTLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            ZUB_WARN("zub_part_http::trust", "no client certificate can be read: {}", why ? why : GNUTLS_LIBRARY);
            return std::nullopt;
        }
        Pkcs12Reader r;
        bool all = resolve(handle, "gnutls_pkcs12_init", r.pkcs12_init)
            && resolve(handle, "gnutls_pkcs12_deinit", r.pkcs12_deinit)
            && resolve(handle, "gnutls_pkcs12_import", r.pkcs12_import)
            && resolve(handle, "gnutls_pkcs12_simple_parse", r.pkcs12_simple_parse)
            && resolve(handle, "gnutls_x509_privkey_deinit", r.privkey_deinit)
            && resolve(handle, "gnutls_x509_privkey_export2_pkcs8", r.privkey_export2_pkcs8)
            && resolve(handle, "gnutls_x509_crt_deinit", r.crt_deinit)
            && resolve(handle, "gnutls_x509_crt_export2", r.crt_export2) && resolve(handle, "gnutls_memset", r.memset)
            && resolve(handle, "gnutls_free", r.free) && *r.free;
        if (!all) {
            ZUB_WARN("zub_part_http::trust", "no client certificate can be read: {} lacks a function it needs",
                     GNUTLS_LIBRARY);
            ::dlclose(handle);
            return std::nullopt;
        }
        return r;
    }();
    return reader ? &*reader : nullptr;
}

} // namespace

GTlsCertificate* certificate_from_pkcs12(const Bytes& data, const std::string& passphrase)
{
    const Pkcs12Reader* tls = pkcs12_reader();
    if (!tls)
        return nullptr;
    gnutls_pkcs12_t p12 = nullptr;
    if (tls->pkcs12_init(&p12) < 0)
        return nullptr;
    std::unique_ptr<gnutls_pkcs12_int, decltype(tls->pkcs12_deinit)> owned_p12(p12, tls->pkcs12_deinit);
    gnutls_datum_t der { const_cast<unsigned char*>(data.data()), static_cast<unsigned>(data.size()) };
    if (data.size() > UINT_MAX || tls->pkcs12_import(p12, &der, GNUTLS_X509_FMT_DER, 0) < 0)
        return nullptr;
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t* chain = nullptr;
    unsigned chain_size = 0;
    if (tls->pkcs12_simple_parse(p12, passphrase.c_str(), &key, &chain, &chain_size, nullptr, nullptr, nullptr, 0) < 0)
        return nullptr;
    std::unique_ptr<gnutls_x509_privkey_int, decltype(tls->privkey_deinit)> owned_key(key, tls->privkey_deinit);
    gnutls_free_function release = *tls->free;
    std::string pem;
    bool exported = key && chain_size > 0;
    for (unsigned i = 0; i < chain_size; ++i) {
        gnutls_datum_t out {};
        if (exported && tls->crt_export2(chain[i], GNUTLS_X509_FMT_PEM, &out) >= 0)
            pem.append(reinterpret_cast<const char*>(out.data), out.size);
        else
            exported = false;
        release(out.data);
        tls->crt_deinit(chain[i]);
    }
    release(chain);
    gnutls_datum_t key_pem {};
    if (exported && tls->privkey_export2_pkcs8(key, GNUTLS_X509_FMT_PEM, nullptr, GNUTLS_PKCS_PLAIN, &key_pem) >= 0) {
        pem.append(reinterpret_cast<const char*>(key_pem.data), key_pem.size);
        tls->memset(key_pem.data, 0, key_pem.size);
    } else {
        exported = false;
    }
    release(key_pem.data);
    GTlsCertificate* certificate
        = exported ? g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), nullptr) : nullptr;
    // The key in the clear lives no longer than it must.
    tls->memset(pem.data(), 0, pem.size());
    return certificate;
}

// ---- The transport's side ----

SoupTrust::SoupTrust(const TransportConfig& config, const std::optional<std::string>& anchor_pem)
    : m_ask(config.ask_server_trust)
    , m_identity(config.identity)
{
    if (anchor_pem) {
        m_anchor = zub_base::adopt_object(
            g_tls_certificate_new_from_pem(anchor_pem->data(), static_cast<gssize>(anchor_pem->size()), nullptr));
    }
    if (m_anchor)
        m_session_database = zub_base::adopt_object(make_trust_database(m_anchor.get(), nullptr, {}));
}

SoupTrust::~SoupTrust() = default;

GTlsCertificate* SoupTrust::identity_certificate()
{
    std::lock_guard lock(m_identity_mutex);
    if (!m_identity_certificate && m_identity && m_identity->pkcs12) {
        const Bytes& data = *m_identity->pkcs12;
        m_identity_certificate = zub_base::adopt_object(certificate_from_pkcs12(data, m_identity->passphrase));
    }
    return zub_base::GObjectRef<GTlsCertificate>::ref(m_identity_certificate.get()).release();
}

void SoupTrust::track(const std::shared_ptr<TrustQuestions>& questions)
{
    std::lock_guard lock(m_tracked_mutex);
    std::erase_if(m_tracked, [](const std::weak_ptr<TrustQuestions>& q) { return q.expired(); });
    m_tracked.push_back(questions);
}

void SoupTrust::close_questions()
{
    std::vector<std::shared_ptr<TrustQuestions>> open;
    {
        std::lock_guard lock(m_tracked_mutex);
        for (auto& weak : m_tracked)
            if (auto q = weak.lock())
                open.push_back(std::move(q));
        m_tracked.clear();
    }
    for (auto& q : open)
        q->close();
}

GTlsInteraction* SoupTrust::make_identity_interaction()
{
    if (!m_identity)
        return nullptr;
    auto* interaction = reinterpret_cast<IdentityInteraction*>(g_object_new(identity_interaction_type(), nullptr));
    interaction->trust = new std::shared_ptr<SoupTrust>(shared_from_this());
    return G_TLS_INTERACTION(interaction);
}

namespace {

constexpr const char* CERTIFICATE_ERRORS = "zub-certificate-errors";
constexpr const char* UNTRUSTED_RESUMPTION = "zub-untrusted-resumption";

gboolean on_accept_certificate(SoupMessage* message, GTlsCertificate*, GTlsCertificateFlags errors, gpointer)
{
    g_object_set_data(G_OBJECT(message), CERTIFICATE_ERRORS, GUINT_TO_POINTER(errors));
    return FALSE;
}

// A connection that resumes an earlier TLS session skips the handshake's
// refusal of a certificate nobody trusts: GIO still finds what is wrong with
// it, yet lets the connection through. Trust given to that earlier session
// (a client's answer, another transport's anchors) is not this one's, so
// such a connection is closed before anything goes over it.
void on_handshaked(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer)
{
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED || !G_IS_TLS_CONNECTION(connection))
        return;
    GTlsCertificateFlags errors = g_tls_connection_get_peer_certificate_errors(G_TLS_CONNECTION(connection));
    if (errors == 0)
        return;
    g_object_set_data(G_OBJECT(message), CERTIFICATE_ERRORS, GUINT_TO_POINTER(errors));
    g_object_set_data(G_OBJECT(message), UNTRUSTED_RESUMPTION, GUINT_TO_POINTER(1));
    g_io_stream_close(connection, nullptr, nullptr);
}

} // namespace

void watch_certificate_errors(SoupMessage* message)
{
    g_signal_connect(message, "accept-certificate", G_CALLBACK(on_accept_certificate), nullptr);
    g_signal_connect(message, "network-event", G_CALLBACK(on_handshaked), nullptr);
}

HttpError failure_of(SoupMessage* message, const GError* error)
{
    if (message && g_object_get_data(G_OBJECT(message), UNTRUSTED_RESUMPTION)) {
        auto errors = static_cast<GTlsCertificateFlags>(
            GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(message), CERTIFICATE_ERRORS)));
        return HttpError::tls("the server's certificate is not trusted on this connection: " + describe(errors));
    }
    if (message && g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
        auto errors = static_cast<GTlsCertificateFlags>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(message), CERTIFICATE_ERRORS)));
        if (errors)
            return HttpError::tls(std::string(error->message) + ": " + describe(errors) + " (" + std::to_string(error->code) + ")");
    }
    return soup::error_of(error);
}

void SoupTrust::watch(SoupMessage* message, const std::shared_ptr<TrustQuestions>& questions)
{
    if (!m_ask)
        return;
    const char* host = g_uri_get_host(soup_message_get_uri(message));
    auto* watch = new Watch { shared_from_this(), questions, host ? host : "" };
    g_signal_connect_data(message, "network-event", G_CALLBACK(on_network_event), watch, nullptr, static_cast<GConnectFlags>(0));
    // The message keeps the watch for as long as it lives.
    g_object_set_data_full(G_OBJECT(message), "zub-trust-watch", watch, [](gpointer data) { delete static_cast<Watch*>(data); });
}

} // namespace zub_part_http
