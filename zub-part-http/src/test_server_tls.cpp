// TLS for the loopback test server: each connection is decrypted here and
// handed to the plain server through a local socket pair, so every route
// works unchanged over TLS.

#include <zub_part_http/test_certificates.hpp>
#include <zub_part_http/test_server.hpp>

#include <system_error>
#include <thread>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zub_base/process_info.hpp>

#include "test_server_internal.hpp"

namespace zub_part_http::testing {

struct TlsSide {
    gnutls_certificate_credentials_t credentials = nullptr;
    // The key of the session tickets, when the server hands them out.
    gnutls_datum_t ticket_key { nullptr, 0 };
    ~TlsSide()
    {
        if (credentials)
            gnutls_certificate_free_credentials(credentials);
        if (ticket_key.data)
            gnutls_free(ticket_key.data);
    }
};

namespace {

constexpr int IDLE_MS = 30'000;
constexpr unsigned HANDSHAKE_MS = 10'000;

gnutls_datum_t datum(const std::string& text)
{
    return { reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), static_cast<unsigned>(text.size()) };
}

// The common name of a client certificate that the test authority signed.
std::optional<std::string> verified_peer(gnutls_session_t session)
{
    unsigned status = 0;
    if (gnutls_certificate_verify_peers2(session, &status) < 0 || status != 0)
        return std::nullopt;
    unsigned count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
    if (!chain || count == 0)
        return std::nullopt;
    gnutls_x509_crt_t crt = nullptr;
    if (gnutls_x509_crt_init(&crt) < 0)
        return std::nullopt;
    std::optional<std::string> name;
    char buffer[256];
    size_t size = sizeof buffer;
    if (gnutls_x509_crt_import(crt, &chain[0], GNUTLS_X509_FMT_DER) >= 0
        && gnutls_x509_crt_get_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, 0, buffer, &size) >= 0)
        name = std::string(buffer, size);
    gnutls_x509_crt_deinit(crt);
    return name;
}

bool send_all(gnutls_session_t session, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t sent = gnutls_record_send(session, data, size);
        if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED)
            continue;
        if (sent < 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool write_plain(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies both ways until the plain side is done; the peer's end of the TLS
// stream only ends the plain side's input.
void pump(gnutls_session_t session, int tls_fd, int plain_fd)
{
    char buffer[16384];
    bool peer_open = true;
    for (;;) {
        bool pending = peer_open && gnutls_record_check_pending(session) > 0;
        pollfd fds[2] = { { plain_fd, POLLIN, 0 }, { tls_fd, static_cast<short>(peer_open ? POLLIN : 0), 0 } };
        if (!pending) {
            int ready = ::poll(fds, 2, IDLE_MS);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return;
        }
        if (pending || (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = gnutls_record_recv(session, buffer, sizeof buffer);
            if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)
                continue;
            if (n <= 0) {
                peer_open = false;
                ::shutdown(plain_fd, SHUT_WR);
            } else if (!write_plain(plain_fd, buffer, static_cast<std::size_t>(n))) {
                return;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(plain_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                gnutls_bye(session, GNUTLS_SHUT_WR);
                return;
            }
            if (!send_all(session, buffer, static_cast<std::size_t>(n)))
                return;
        }
    }
}

} // namespace

void serve_tls(int fd, const std::shared_ptr<Shared>& shared)
{
    timeval idle { IDLE_MS / 1000, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);
    gnutls_session_t session = nullptr;
    if (gnutls_init(&session, GNUTLS_SERVER) < 0)
        return;
    std::unique_ptr<gnutls_session_int, decltype(&gnutls_deinit)> owned(session, &gnutls_deinit);
    if (gnutls_set_default_priority(session) < 0
        || gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, shared->tls->credentials) < 0)
        return;
    if (shared->tls->ticket_key.data && gnutls_session_ticket_enable_server(session, &shared->tls->ticket_key) < 0)
        return;
    gnutls_certificate_server_set_request(session, GNUTLS_CERT_REQUEST);
    gnutls_transport_set_int(session, fd);
    gnutls_handshake_set_timeout(session, HANDSHAKE_MS);
    int shaken;
    do {
        shaken = gnutls_handshake(session);
    } while (shaken < 0 && !gnutls_error_is_fatal(shaken));
    if (shaken < 0)
        return;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    if (auto name = verified_peer(session)) {
        std::lock_guard lock(shared->peers_mutex);
        shared->peers[pair[0]] = *name;
    }
    auto forget_peer = [shared](int plain) {
        std::lock_guard lock(shared->peers_mutex);
        shared->peers.erase(plain);
    };
    if (!shared->enter(pair[0])) {
        forget_peer(pair[0]);
        ::close(pair[0]);
        ::close(pair[1]);
        return;
    }
    try {
        std::thread([plain = pair[0], shared, forget_peer] {
            zub_base::name_current_thread("zub-http-test-connection");
            (void)serve(plain, *shared);
            forget_peer(plain);
            shared->leave(plain);
        }).detach();
    } catch (const std::system_error&) {
        forget_peer(pair[0]);
        shared->leave(pair[0]);
        ::close(pair[1]);
        return;
    }
    pump(session, fd, pair[1]);
    ::close(pair[1]);
}

zub_base::Result<Server, std::string> Server::start_tls(const TestCertificates& certificates, Tickets tickets)
{
    auto side = std::make_shared<TlsSide>();
    if (int rc = gnutls_certificate_allocate_credentials(&side->credentials); rc < 0)
        return zub_base::Err { std::string("credentials: ") + gnutls_strerror(rc) };
    gnutls_datum_t chain = datum(certificates.server_pem);
    gnutls_datum_t key = datum(certificates.server_key_pem);
    if (int rc = gnutls_certificate_set_x509_key_mem2(side->credentials, &chain, &key, GNUTLS_X509_FMT_PEM, nullptr, 0); rc < 0)
        return zub_base::Err { std::string("server certificate: ") + gnutls_strerror(rc) };
    gnutls_datum_t authority = datum(certificates.authority_pem);
    if (int rc = gnutls_certificate_set_x509_trust_mem(side->credentials, &authority, GNUTLS_X509_FMT_PEM); rc < 0)
        return zub_base::Err { std::string("authority: ") + gnutls_strerror(rc) };
    if (int rc = tickets == Tickets::On ? gnutls_session_ticket_key_generate(&side->ticket_key) : 0; rc < 0)
        return zub_base::Err { std::string("session tickets: ") + gnutls_strerror(rc) };
    return start_with(std::move(side));
}

} // namespace zub_part_http::testing
