#include "public_suffix_list.hpp"
#include <zub_base/testing/testdata.hpp>

#include <zub_url/public_suffix.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using zub_url::detail::SuffixList;

struct RegistrableCase {
    std::string input;                    // "" stands for the null input
    std::optional<std::string> expected;
    int line;
};

std::optional<std::string> null_or(const std::string& text)
{
    if (text == "null")
        return std::nullopt;
    return text;
}

// tests.txt: "input expected" per line, "null" for none, "//" comments.
std::vector<RegistrableCase> read_plain_cases(const std::filesystem::path& path)
{
    std::vector<RegistrableCase> cases;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        std::istringstream fields(line);
        std::string input, expected;
        fields >> input >> expected;
        auto parsed = null_or(input);
        cases.push_back({parsed.value_or(""), null_or(expected), number});
    }
    return cases;
}

// test_psl.txt: "checkPublicSuffix('input', 'expected');" per line.
std::vector<RegistrableCase> read_call_cases(const std::filesystem::path& path)
{
    std::vector<RegistrableCase> cases;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    auto argument = [](std::string_view text) -> std::optional<std::string> {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (text.size() >= 2 && text.front() == '\'')
            return std::string(text.substr(1, text.rfind('\'') - 1));
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++number;
        constexpr std::string_view prefix = "checkPublicSuffix(";
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string_view body(line);
        body.remove_prefix(prefix.size());
        body = body.substr(0, body.rfind(')'));
        auto comma = body.find(',', body.front() == '\'' ? body.find('\'', 1) : 0);
        cases.push_back({argument(body.substr(0, comma)).value_or(""), argument(body.substr(comma + 1)), number});
    }
    return cases;
}

void run_registrable_cases(const SuffixList& list, const std::vector<RegistrableCase>& cases, const char* file)
{
    ASSERT_FALSE(cases.empty()) << file << " holds no cases";
    std::size_t passed = 0;
    for (const auto& c : cases) {
        auto got = list.registrable_domain(c.input);
        EXPECT_EQ(got, c.expected) << file << ":" << c.line << " input '" << c.input << "'";
        passed += got == c.expected;
    }
    std::cout << file << ": " << passed << "/" << cases.size() << " passed\n";
}

class PublicSuffixConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto dat = zub_base::testing::testdata_file("psl/public_suffix_list.dat");
        if (!dat)
            GTEST_SKIP() << "public suffix test data absent";
        list = SuffixList::load_file(dat->string());
        ASSERT_NE(list, nullptr);
    }
    std::unique_ptr<SuffixList> list;
};

TEST_F(PublicSuffixConformance, PlainTestFile)
{
    auto path = zub_base::testing::testdata_file("psl/tests.txt");
    if (!path)
        GTEST_SKIP() << "psl/tests.txt absent";
    run_registrable_cases(*list, read_plain_cases(*path), "tests.txt");
}

TEST_F(PublicSuffixConformance, CallTestFile)
{
    auto path = zub_base::testing::testdata_file("psl/test_psl.txt");
    if (!path)
        GTEST_SKIP() << "psl/test_psl.txt absent";
    run_registrable_cases(*list, read_call_cases(*path), "test_psl.txt");
}

TEST(PublicSuffix, LoadingAMissingFileFails)
{
    EXPECT_EQ(SuffixList::load_file("/nonexistent/public_suffix_list.dat"), nullptr);
}

// The process-wide list: rules that have stood in the list for many years.
TEST(PublicSuffix, RegistrableDomainAndSuffix)
{
    struct Case {
        std::string_view host;
        std::optional<std::string> registrable;
        std::optional<std::string> suffix;
    };
    const Case cases[] = {
        {"www.example.com", "example.com", "com"},
        {"example.com", "example.com", "com"},
        {"com", std::nullopt, "com"},
        {"a.b.example.co.uk", "example.co.uk", "co.uk"},
        {"co.uk", std::nullopt, "co.uk"},
        {"WWW.Example.COM", "example.com", "com"},          // upper case tolerated
        {"www.example.com.", "example.com.", "com."},       // trailing dot kept
        {"user.github.io", "user.github.io", "github.io"},  // private section
        {"intranet.unlistedtld", "intranet.unlistedtld", "unlistedtld"},
        {"localhost", std::nullopt, "localhost"},
        {"xn--85x722f.xn--fiqs8s", "xn--85x722f.xn--fiqs8s", "xn--fiqs8s"},
        // IP addresses and malformed names are not domains.
        {"192.168.0.1", std::nullopt, std::nullopt},
        {"example.0x7f", std::nullopt, std::nullopt},
        {"[::1]", std::nullopt, std::nullopt},
        {"::1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {".example.com", std::nullopt, std::nullopt},
        {"www..example.com", std::nullopt, std::nullopt},
        {std::string_view("evil.com\0.example.com", 21), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zub_url::registrable_domain(c.host), c.registrable) << "host '" << c.host << "'";
        EXPECT_EQ(zub_url::public_suffix(c.host), c.suffix) << "host '" << c.host << "'";
    }
}

TEST(PublicSuffix, WholeNameIsListedSuffix)
{
    struct Case {
        std::string_view host;
        bool listed;
    };
    const Case cases[] = {
        {"com", true},
        {"co.uk", true},
        {"github.io", true},       // private section counts
        {"example.com", false},
        {"unlistedtld", false},    // only the fallback rule matches
        {"localhost", false},
        {"127.0.0.1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zub_url::is_public_suffix(c.host), c.listed) << "host '" << c.host << "'";
}

TEST(PublicSuffix, SameSite)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        bool same;
    };
    const Case cases[] = {
        {"www.example.com", "cdn.example.com", true},
        {"example.com", "www.example.com", true},
        {"Example.COM", "example.com", true},
        {"example.com", "example.org", false},
        {"alice.github.io", "bob.github.io", false},  // private suffix separates sites
        {"example.co.uk", "other.co.uk", false},
        {"127.0.0.1", "127.0.0.1", true},             // the same host
        {"127.0.0.1", "127.0.0.2", false},
        {"localhost", "localhost", true},
        {"com", "example.com", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zub_url::same_site(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(zub_url::same_site(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
}

} // namespace
