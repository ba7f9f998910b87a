#include <gtest/gtest.h>

#include <zub_part_http/digest.hpp>
#include <zub_part_http/pins.hpp>

using namespace zub_part_http;

namespace {

std::string tlv(std::uint8_t tag, const std::string& content)
{
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 0x80) {
        out.push_back(static_cast<char>(content.size()));
    } else {
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(content.size() >> 8));
        out.push_back(static_cast<char>(content.size() & 0xFF));
    }
    return out + content;
}

std::string spki(const std::string& key) { return tlv(0x30, tlv(0x30, "alg") + tlv(0x03, key)); }

// A certificate shaped like the real thing, with `key` in its SubjectPublicKeyInfo.
std::string certificate(const std::string& key, bool with_version = true)
{
    std::string tbs = (with_version ? tlv(0xA0, tlv(0x02, "\x02")) : "") + tlv(0x02, "serial") + tlv(0x30, "sig")
        + tlv(0x30, "issuer") + tlv(0x30, "validity") + tlv(0x30, std::string(200, 's')) + spki(key);
    return tlv(0x30, tlv(0x30, tbs) + tlv(0x30, "sigalg") + tlv(0x03, "sig"));
}

} // namespace

TEST(Pins, DigestOfTheSubjectPublicKeyInfo)
{
    Pin expected = sha256(spki("KEY-1"));
    EXPECT_EQ(spki_sha256(certificate("KEY-1")), expected);
    EXPECT_EQ(spki_sha256(certificate("KEY-1", false)), expected) << "no explicit version";
    EXPECT_EQ(spki_sha256(certificate("KEY-1") + "trailing"), expected);

    std::string bad = certificate("KEY-1");
    bad[1] = static_cast<char>(0x80); // indefinite length
    EXPECT_FALSE(spki_sha256(bad));
    bad[1] = static_cast<char>(0x85);
    EXPECT_FALSE(spki_sha256(bad));
    EXPECT_FALSE(spki_sha256(certificate("KEY-1").substr(0, 40))) << "truncated";
    std::string no_spki = tlv(0x30, tlv(0x30, tlv(0x02, "s") + tlv(0x30, "a") + tlv(0x30, "i") + tlv(0x30, "v") + tlv(0x30, "subject")));
    EXPECT_FALSE(spki_sha256(no_spki)) << "the TBSCertificate ends right after the subject";
    EXPECT_FALSE(spki_sha256(""));
}

TEST(Pins, TextFormRoundTrips)
{
    Pin zero {};
    std::string text = pin_string(zero);
    EXPECT_EQ(text, "sha256/" + std::string(43, 'A') + "=");
    for (const std::string& variant : std::vector<std::string> { text, text.substr(7), "  " + text + "\n", "sha256/AAAAAAAAAAAAAAAAAAAAA\nAAAAAAAAAAAAAAAAAAAAAA=" })
        EXPECT_EQ(parse_pin(variant), zero) << variant;
    EXPECT_FALSE(parse_pin("sha256/" + std::string(42, 'A') + "-="));
    EXPECT_FALSE(parse_pin(std::string(42, 'A') + "=")) << "31 bytes";
    EXPECT_FALSE(parse_pin(std::string(44, 'A'))) << "33 bytes";
    EXPECT_FALSE(parse_pin("SHA256/" + std::string(43, 'A') + "="));
}

TEST(Pins, HostPatterns)
{
    Trust trust;
    trust.pin("*.d.org", pin_string(Pin {})).pin("d.org", "not a pin");
    EXPECT_EQ(trust.pins_for("x.d.org").size(), 1u);
    EXPECT_EQ(trust.pins_for("y.x.d.org").size(), 1u);
    EXPECT_EQ(trust.pins_for("xd.org").size(), 0u);
    auto exact = trust.pins_for("d.org");
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_FALSE(exact[0]) << "an entry kept without a pin";
}

TEST(Pins, Decisions)
{
    Pin intermediate = *spki_sha256(certificate("INTERMEDIATE"));
    Trust trust;
    trust.pin("pinned.example", pin_string(intermediate)).pin("nopin.example", "garbage");
    ServerTrust question { "Pinned.Example", { certificate("LEAF"), certificate("INTERMEDIATE") }, std::nullopt, true };
    EXPECT_EQ(decide_server_trust(trust, question), TrustDecision::Trust) << "the intermediate carries the pin";
    question.platform_trusted = false;
    EXPECT_EQ(decide_server_trust(trust, question), TrustDecision::Unpinned) << "pins never widen trust";
    question.certificates = { certificate("OTHER") };
    EXPECT_EQ(decide_server_trust(trust, question), TrustDecision::Reject);
    EXPECT_EQ(decide_server_trust(trust, { "nopin.example", { certificate("LEAF") }, std::nullopt, true }), TrustDecision::Reject);
    EXPECT_EQ(decide_server_trust(trust, { "free.example", {}, std::nullopt, true }), TrustDecision::Unpinned);
    EXPECT_EQ((ServerTrust { "h", { certificate("LEAF"), "junk" }, std::nullopt, true }).pins().size(), 1u);
}
