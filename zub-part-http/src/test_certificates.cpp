#include <zub_part_http/test_certificates.hpp>

#include "soup_transport.hpp"

#include <chrono>
#include <memory>

#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/pkcs12.h>
#include <gnutls/x509.h>

namespace zub_part_http::testing {

namespace {

struct CrtDeleter {
    void operator()(gnutls_x509_crt_int* p) const { gnutls_x509_crt_deinit(p); }
};
struct KeyDeleter {
    void operator()(gnutls_x509_privkey_int* p) const { gnutls_x509_privkey_deinit(p); }
};
using Crt = std::unique_ptr<gnutls_x509_crt_int, CrtDeleter>;
using Key = std::unique_ptr<gnutls_x509_privkey_int, KeyDeleter>;

template <class T>
using Made = zub_base::Result<T, std::string>;

Made<void> ok(int code, const char* what)
{
    if (code < 0)
        return zub_base::Err { std::string(what) + ": " + gnutls_strerror(code) };
    return {};
}

std::string take(gnutls_datum_t& datum)
{
    std::string out(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return out;
}

Made<Key> make_key()
{
    gnutls_x509_privkey_t raw = nullptr;
    ZUB_TRY(ok(gnutls_x509_privkey_init(&raw), "key"));
    Key key(raw);
    ZUB_TRY(ok(gnutls_x509_privkey_generate(raw, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0), "key"));
    return key;
}

enum class Role { Authority, Server, Client };

// A certificate for `key` named `name`, signed by the issuer (itself when none).
// A server certificate made wrong on purpose, for the errors a client reports.
enum class Flaw { None, Expired, Misnamed };

Made<Crt> make_certificate(Role role, const char* name, gnutls_x509_privkey_t key, gnutls_x509_crt_t issuer,
                     gnutls_x509_privkey_t issuer_key, Flaw flaw = Flaw::None)
{
    gnutls_x509_crt_t raw = nullptr;
    ZUB_TRY(ok(gnutls_x509_crt_init(&raw), "certificate"));
    Crt crt(raw);
    ZUB_TRY(ok(gnutls_x509_crt_set_version(raw, 3), "version"));
    unsigned char serial[12];
    ZUB_TRY(ok(gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial), "serial"));
    serial[0] &= 0x7F;
    ZUB_TRY(ok(gnutls_x509_crt_set_serial(raw, serial, sizeof serial), "serial"));
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    bool expired = flaw == Flaw::Expired;
    ZUB_TRY(ok(gnutls_x509_crt_set_activation_time(raw, now - (expired ? 7 * 86400 : 3600)), "activation"));
    ZUB_TRY(ok(gnutls_x509_crt_set_expiration_time(raw, expired ? now - 86400 : now + 7 * 86400), "expiration"));
    ZUB_TRY(ok(gnutls_x509_crt_set_dn_by_oid(raw, GNUTLS_OID_X520_COMMON_NAME, 0, name, static_cast<unsigned>(std::char_traits<char>::length(name))),
          "name"));
    ZUB_TRY(ok(gnutls_x509_crt_set_key(raw, key), "key"));
    unsigned char id[64];
    size_t id_size = sizeof id;
    ZUB_TRY(ok(gnutls_x509_crt_get_key_id(raw, GNUTLS_KEYID_USE_SHA1, id, &id_size), "key id"));
    ZUB_TRY(ok(gnutls_x509_crt_set_subject_key_id(raw, id, id_size), "key id"));
    switch (role) {
    case Role::Authority:
        ZUB_TRY(ok(gnutls_x509_crt_set_basic_constraints(raw, 1, -1), "constraints"));
        ZUB_TRY(ok(gnutls_x509_crt_set_key_usage(raw, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN), "usage"));
        break;
    case Role::Server: {
        ZUB_TRY(ok(gnutls_x509_crt_set_basic_constraints(raw, 0, -1), "constraints"));
        ZUB_TRY(ok(gnutls_x509_crt_set_key_usage(raw, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage"));
        ZUB_TRY(ok(gnutls_x509_crt_set_key_purpose_oid(raw, GNUTLS_KP_TLS_WWW_SERVER, 0), "purpose"));
        if (flaw == Flaw::Misnamed) {
            ZUB_TRY(ok(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_DNSNAME, name, static_cast<unsigned>(std::char_traits<char>::length(name)),
                                                            GNUTLS_FSAN_APPEND),
                       "names"));
            break;
        }
        ZUB_TRY(ok(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND), "names"));
        // Names a test answers itself (TestNames).
        ZUB_TRY(ok(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_DNSNAME, "*.zub.test", 10, GNUTLS_FSAN_APPEND),
                   "names"));
        in_addr loopback {};
        loopback.s_addr = htonl(INADDR_LOOPBACK);
        ZUB_TRY(ok(gnutls_x509_crt_set_subject_alt_name(raw, GNUTLS_SAN_IPADDRESS, &loopback, sizeof loopback, GNUTLS_FSAN_APPEND),
              "names"));
        break;
    }
    case Role::Client:
        ZUB_TRY(ok(gnutls_x509_crt_set_basic_constraints(raw, 0, -1), "constraints"));
        ZUB_TRY(ok(gnutls_x509_crt_set_key_usage(raw, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage"));
        ZUB_TRY(ok(gnutls_x509_crt_set_key_purpose_oid(raw, GNUTLS_KP_TLS_WWW_CLIENT, 0), "purpose"));
        break;
    }
    if (issuer) {
        unsigned char issuer_id[64];
        size_t issuer_id_size = sizeof issuer_id;
        ZUB_TRY(ok(gnutls_x509_crt_get_subject_key_id(issuer, issuer_id, &issuer_id_size, nullptr), "issuer id"));
        ZUB_TRY(ok(gnutls_x509_crt_set_authority_key_id(raw, issuer_id, issuer_id_size), "issuer id"));
        ZUB_TRY(ok(gnutls_x509_crt_sign2(raw, issuer, issuer_key, GNUTLS_DIG_SHA256, 0), "signature"));
    } else {
        ZUB_TRY(ok(gnutls_x509_crt_sign2(raw, raw, key, GNUTLS_DIG_SHA256, 0), "signature"));
    }
    return crt;
}

Made<std::string> exported(gnutls_x509_crt_t crt, gnutls_x509_crt_fmt_t format)
{
    gnutls_datum_t out {};
    ZUB_TRY(ok(gnutls_x509_crt_export2(crt, format, &out), "export"));
    return take(out);
}

Made<std::vector<std::uint8_t>> pkcs12_of(gnutls_x509_crt_t crt, gnutls_x509_privkey_t key, const std::string& passphrase,
                                    const char* name)
{
    struct Bag {
        gnutls_pkcs12_bag_t bag = nullptr;
        ~Bag()
        {
            if (bag)
                gnutls_pkcs12_bag_deinit(bag);
        }
    };
    struct Store {
        gnutls_pkcs12_t p12 = nullptr;
        ~Store()
        {
            if (p12)
                gnutls_pkcs12_deinit(p12);
        }
    };
    unsigned char id[64];
    size_t id_size = sizeof id;
    ZUB_TRY(ok(gnutls_x509_crt_get_key_id(crt, GNUTLS_KEYID_USE_SHA1, id, &id_size), "key id"));
    gnutls_datum_t key_id { id, static_cast<unsigned>(id_size) };

    Bag certificate;
    ZUB_TRY(ok(gnutls_pkcs12_bag_init(&certificate.bag), "bag"));
    int index = gnutls_pkcs12_bag_set_crt(certificate.bag, crt);
    ZUB_TRY(ok(index, "bag"));
    ZUB_TRY(ok(gnutls_pkcs12_bag_set_friendly_name(certificate.bag, index, name), "bag"));
    ZUB_TRY(ok(gnutls_pkcs12_bag_set_key_id(certificate.bag, index, &key_id), "bag"));
    ZUB_TRY(ok(gnutls_pkcs12_bag_encrypt(certificate.bag, passphrase.c_str(), GNUTLS_PKCS_PBES2_AES_256), "bag"));

    Bag private_key;
    ZUB_TRY(ok(gnutls_pkcs12_bag_init(&private_key.bag), "bag"));
    gnutls_datum_t der {};
    ZUB_TRY(ok(gnutls_x509_privkey_export2_pkcs8(key, GNUTLS_X509_FMT_DER, passphrase.c_str(), GNUTLS_PKCS_PBES2_AES_256, &der), "pkcs8"));
    index = gnutls_pkcs12_bag_set_data(private_key.bag, GNUTLS_BAG_PKCS8_ENCRYPTED_KEY, &der);
    gnutls_free(der.data);
    ZUB_TRY(ok(index, "bag"));
    ZUB_TRY(ok(gnutls_pkcs12_bag_set_friendly_name(private_key.bag, index, name), "bag"));
    ZUB_TRY(ok(gnutls_pkcs12_bag_set_key_id(private_key.bag, index, &key_id), "bag"));

    Store store;
    ZUB_TRY(ok(gnutls_pkcs12_init(&store.p12), "pkcs12"));
    ZUB_TRY(ok(gnutls_pkcs12_set_bag(store.p12, certificate.bag), "pkcs12"));
    ZUB_TRY(ok(gnutls_pkcs12_set_bag(store.p12, private_key.bag), "pkcs12"));
    ZUB_TRY(ok(gnutls_pkcs12_generate_mac2(store.p12, GNUTLS_MAC_SHA256, passphrase.c_str()), "mac"));
    gnutls_datum_t out {};
    ZUB_TRY(ok(gnutls_pkcs12_export2(store.p12, GNUTLS_X509_FMT_DER, &out), "pkcs12"));
    std::vector<std::uint8_t> bytes(out.data, out.data + out.size);
    gnutls_free(out.data);
    return bytes;
}

} // namespace

zub_base::Result<TestCertificates, std::string> TestCertificates::generate()
{
    TestCertificates out;
    Key authority_key = ZUB_TRY(make_key());
    Crt authority
        = ZUB_TRY(make_certificate(Role::Authority, "Zub test authority", authority_key.get(), nullptr, nullptr));
    out.authority_pem = ZUB_TRY(exported(authority.get(), GNUTLS_X509_FMT_PEM));
    out.authority_der = ZUB_TRY(exported(authority.get(), GNUTLS_X509_FMT_DER));

    Key server_key = ZUB_TRY(make_key());
    Crt server
        = ZUB_TRY(make_certificate(Role::Server, "127.0.0.1", server_key.get(), authority.get(), authority_key.get()));
    out.server_pem = ZUB_TRY(exported(server.get(), GNUTLS_X509_FMT_PEM)) + out.authority_pem;
    out.server_der = ZUB_TRY(exported(server.get(), GNUTLS_X509_FMT_DER));
    gnutls_datum_t key_pem {};
    ZUB_TRY(ok(gnutls_x509_privkey_export2(server_key.get(), GNUTLS_X509_FMT_PEM, &key_pem), "key export"));
    out.server_key_pem = take(key_pem);
    Crt expired = ZUB_TRY(make_certificate(Role::Server, "127.0.0.1", server_key.get(), authority.get(),
                                           authority_key.get(), Flaw::Expired));
    out.expired_server_pem = ZUB_TRY(exported(expired.get(), GNUTLS_X509_FMT_PEM)) + out.authority_pem;
    Crt misnamed = ZUB_TRY(make_certificate(Role::Server, "elsewhere.invalid", server_key.get(), authority.get(),
                                            authority_key.get(), Flaw::Misnamed));
    out.misnamed_server_pem = ZUB_TRY(exported(misnamed.get(), GNUTLS_X509_FMT_PEM)) + out.authority_pem;

    Key stranger_key = ZUB_TRY(make_key());
    Crt stranger = ZUB_TRY(make_certificate(Role::Authority, "Zub stranger", stranger_key.get(), nullptr, nullptr));
    out.stranger_der = ZUB_TRY(exported(stranger.get(), GNUTLS_X509_FMT_DER));

    out.client_name = "Zub test client";
    unsigned char secret[9];
    ZUB_TRY(ok(gnutls_rnd(GNUTLS_RND_NONCE, secret, sizeof secret), "passphrase"));
    for (unsigned char c : secret)
        out.client_passphrase += "0123456789abcdef"[c & 0x0F];
    Key client_key = ZUB_TRY(make_key());
    Crt client = ZUB_TRY(make_certificate(Role::Client, out.client_name.c_str(), client_key.get(), authority.get(),
                                          authority_key.get()));
    out.client_pkcs12
        = ZUB_TRY(pkcs12_of(client.get(), client_key.get(), out.client_passphrase, out.client_name.c_str()));
    return out;
}

const zub_base::Result<TestCertificates, std::string>& TestCertificates::shared()
{
    // Leaked on purpose: detached server threads read it until the very end.
    static const auto* made = new zub_base::Result<TestCertificates, std::string>(generate());
    return *made;
}

TransportProvider trusting(std::string authority_pem)
{
    return TransportProvider([pem = std::move(authority_pem)](const TransportConfig& config) { return soup_transport_trusting(config, pem); });
}

} // namespace zub_part_http::testing
