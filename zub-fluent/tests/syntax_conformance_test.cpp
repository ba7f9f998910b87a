// Every .ftl of the syntax fixtures parses to the tree in its .json.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include <zub_fluent/parser.hpp>

#include "ast_json.hpp"
#include <zub_base/testing/testdata.hpp>

namespace zub_fluent {
namespace {

TEST(SyntaxConformance, EveryFixtureMatchesItsTree)
{
    auto dir = zub_base::testing::testdata_dir("fluent/syntax");
    if (!dir)
        GTEST_SKIP() << "fluent syntax fixtures are absent";

    std::vector<std::filesystem::path> sources;
    for (const auto& item : std::filesystem::directory_iterator(*dir)) {
        if (item.path().extension() == ".ftl")
            sources.push_back(item.path());
    }
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());

    std::size_t passed = 0;
    for (const auto& source : sources) {
        auto expected_path = source;
        expected_path.replace_extension(".json");
        auto expected = nlohmann::json::parse(zub_base::testing::slurp(expected_path));
        auto actual = testing::to_json(parse(zub_base::testing::slurp(source)).resource);
        bool ok = actual == expected;
        EXPECT_TRUE(ok) << source.filename() << "\nexpected: " << expected.dump(1) << "\nactual: " << actual.dump(1);
        passed += ok ? 1 : 0;
        std::cout << "[ syntax   ] " << source.filename().string() << ": " << (ok ? "1/1" : "0/1") << '\n';
    }
    std::cout << "[ syntax   ] " << passed << " of " << sources.size() << " fixtures match\n";
}

} // namespace
} // namespace zub_fluent
