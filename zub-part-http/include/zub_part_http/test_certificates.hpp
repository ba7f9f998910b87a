#pragma once

// Certificates for TLS tests, made fresh in memory by each process: a test
// authority, a server certificate it signs for 127.0.0.1, "localhost" and
// the names under "zub.test" (with two flawed twins), a client identity it
// signs (also as PKCS #12), and an unrelated authority whose key no server
// uses. Nothing of it is ever stored or shipped.

#include <cstdint>
#include <string>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_part_http/session.hpp>

namespace zub_part_http::testing {

struct TestCertificates {
    std::string authority_pem;
    std::string authority_der;
    std::string server_pem;   // the server's certificate, then the authority's
    std::string server_der;   // the server's certificate alone
    std::string server_key_pem;
    // The same key, certified wrongly: expired since yesterday, or only for
    // "elsewhere.invalid"; each followed by the authority's certificate.
    std::string expired_server_pem;
    std::string misnamed_server_pem;
    std::string stranger_der; // signed by nobody the server knows
    std::vector<std::uint8_t> client_pkcs12;
    std::string client_passphrase;
    std::string client_name;  // the client certificate's common name

    // The set made once per process; an error is GnuTLS's text.
    static const zub_base::Result<TestCertificates, std::string>& shared();
    static zub_base::Result<TestCertificates, std::string> generate();
};

// Transports that trust what the authority of the PEM signed, in place of
// the system's authorities: for a process of a test, such as a browser it
// starts, that talks to the test's own TLS server through a session.
TransportProvider trusting(std::string authority_pem);

} // namespace zub_part_http::testing
