// The runtime fixtures: YAML suites of resources, bundle settings and
// asserts (message, arguments, expected text, expected errors).

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <zub_fluent/builtins.hpp>
#include <zub_fluent/bundle.hpp>

#include <zub_base/testing/testdata.hpp>

namespace zub_fluent {
namespace {

struct BundleSettings {
    std::vector<std::string> locales { "en-US" };
    bool use_isolating = false;
    std::vector<std::string> functions;
    std::optional<std::string> transform;
    std::optional<std::vector<std::string>> errors;
};

struct Context {
    std::vector<YAML::Node> resources;
    BundleSettings bundle;
};

struct Tally {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
};

void apply_bundles(const YAML::Node& bundles, BundleSettings& settings)
{
    if (!bundles || !bundles.IsSequence() || bundles.size() == 0)
        return;
    const YAML::Node& b = bundles[0];
    if (b["locales"]) {
        settings.locales.clear();
        for (const auto& l : b["locales"])
            settings.locales.push_back(l.as<std::string>());
    }
    if (b["useIsolating"])
        settings.use_isolating = b["useIsolating"].as<bool>();
    if (b["functions"]) {
        settings.functions.clear();
        for (const auto& f : b["functions"])
            settings.functions.push_back(f.as<std::string>());
    }
    if (b["transform"])
        settings.transform = b["transform"].as<std::string>();
    if (b["errors"]) {
        std::vector<std::string> types;
        for (const auto& e : b["errors"])
            types.push_back(e["type"].as<std::string>());
        settings.errors = types;
    } else {
        settings.errors.reset();
    }
}

FluentValue scalar_value(const YAML::Node& node)
{
    std::string text = node.as<std::string>();
    // Plain scalars that read as numbers are numbers; quoted ones stay text.
    if (node.Tag() != "!") {
        if (auto number = FluentNumber::from_literal(text))
            return FluentValue(FluentNumber { number->value, {} });
    }
    return FluentValue(text);
}

// The functions the fixtures name, as a test runtime defines them.
FluentFunction test_function(const std::string& name)
{
    if (name == "IDENTITY") {
        return [](std::span<const FluentValue> positional, const FluentArgs&) {
            return positional.empty() ? FluentValue::error() : positional[0];
        };
    }
    if (name == "CONCAT") {
        return [](std::span<const FluentValue> positional, const FluentArgs&) {
            std::string out;
            for (const auto& v : positional) {
                if (const auto* s = v.string())
                    out += *s;
                else if (const auto* n = v.number())
                    out += n->as_string();
            }
            return FluentValue(out);
        };
    }
    if (name == "SUM") {
        return [](std::span<const FluentValue> positional, const FluentArgs&) {
            double sum = 0;
            for (const auto& v : positional) {
                if (const auto* n = v.number())
                    sum += n->value;
                else
                    return FluentValue::error();
            }
            return FluentValue(sum);
        };
    }
    if (name == "NUMBER")
        return &number_function;
    return {};
}

std::string error_type(const FluentError& error)
{
    if (std::holds_alternative<OverridingError>(error.kind))
        return "Overriding";
    if (std::holds_alternative<ParserError>(error.kind))
        return "Parser";
    switch (std::get<ResolverError>(error.kind).kind) {
    case ResolverError::Kind::Reference: return "Reference";
    case ResolverError::Kind::NoValue: return "NoValue";
    case ResolverError::Kind::MissingDefault: return "MissingDefault";
    case ResolverError::Kind::Cyclic: return "Cyclic";
    case ResolverError::Kind::TooManyPlaceables: return "TooManyPlaceables";
    }
    return "?";
}

// Builds the bundle of a test; answers the failures found on the way.
std::unique_ptr<FluentBundle> build_bundle(const Context& context, std::vector<std::string>& failures)
{
    std::vector<LanguageIdentifier> locales;
    for (const auto& tag : context.bundle.locales) {
        auto id = LanguageIdentifier::parse(tag);
        locales.push_back(id ? id.value() : LanguageIdentifier());
    }
    auto bundle = std::make_unique<FluentBundle>(locales);
    bundle->set_use_isolating(context.bundle.use_isolating);
    if (context.bundle.transform == "example") {
        bundle->set_transform([](std::string_view text) {
            std::string out(text);
            std::replace(out.begin(), out.end(), 'a', 'A');
            return out;
        });
    }
    std::vector<std::string> bundle_errors;
    for (const auto& name : context.bundle.functions) {
        if (auto added = bundle->add_function(name, test_function(name)); !added)
            bundle_errors.push_back(error_type(added.error()));
    }
    for (const auto& resource : context.resources) {
        auto parsed = FluentResource::from_source(resource["source"].as<std::string>());
        std::size_t expected_parse_errors = resource["errors"] ? resource["errors"].size() : 0;
        if (parsed->errors.size() != expected_parse_errors)
            failures.push_back("parser errors: expected " + std::to_string(expected_parse_errors) + ", got " + std::to_string(parsed->errors.size()));
        for (const auto& e : bundle->add_resource(parsed))
            bundle_errors.push_back(error_type(e));
    }
    std::vector<std::string> expected = context.bundle.errors.value_or(std::vector<std::string> {});
    if (bundle_errors != expected)
        failures.push_back("bundle errors differ");
    return bundle;
}

void run_assert(const FluentBundle& bundle, const YAML::Node& a, std::vector<std::string>& failures)
{
    std::string id = a["id"].as<std::string>();
    auto message = bundle.get_message(id);
    if (a["missing"]) {
        bool missing = a["missing"].as<bool>();
        if (missing != !message.has_value())
            failures.push_back(id + ": missing should be " + (missing ? "true" : "false"));
    }
    if (!a["value"])
        return;
    if (!message) {
        failures.push_back(id + ": no such message");
        return;
    }
    const ast::Pattern* pattern = a["attribute"] ? message->attribute(a["attribute"].as<std::string>()) : message->value;
    if (!pattern) {
        failures.push_back(id + ": no such pattern");
        return;
    }
    FluentArgs args;
    if (a["args"]) {
        for (const auto& kv : a["args"])
            args.set(kv.first.as<std::string>(), scalar_value(kv.second));
    }
    std::vector<FluentError> errors;
    std::string value = bundle.format_pattern(*pattern, a["args"] ? &args : nullptr, errors);
    std::string expected = a["value"].as<std::string>();
    if (value != expected)
        failures.push_back(id + ": expected \"" + expected + "\", got \"" + value + "\"");

    std::vector<std::pair<std::string, std::string>> expected_errors;
    if (a["errors"]) {
        for (const auto& e : a["errors"])
            expected_errors.emplace_back(e["type"].as<std::string>(), e["desc"] ? e["desc"].as<std::string>() : "");
    }
    if (errors.size() != expected_errors.size()) {
        failures.push_back(id + ": expected " + std::to_string(expected_errors.size()) + " error(s), got " + std::to_string(errors.size()));
        return;
    }
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (error_type(errors[i]) != expected_errors[i].first)
            failures.push_back(id + ": error type " + error_type(errors[i]) + " instead of " + expected_errors[i].first);
        else if (!expected_errors[i].second.empty() && errors[i].message() != expected_errors[i].second)
            failures.push_back(id + ": error \"" + errors[i].message() + "\" instead of \"" + expected_errors[i].second + "\"");
    }
}

std::size_t count_tests(const YAML::Node& suite)
{
    std::size_t n = suite["tests"] ? suite["tests"].size() : 0;
    for (const auto& child : suite["suites"])
        n += count_tests(child);
    return n;
}

void run_suite(const YAML::Node& suite, Context context, const std::string& path, Tally& tally)
{
    if (suite["skip"] && suite["skip"].as<bool>()) {
        tally.skipped += count_tests(suite);
        return;
    }
    for (const auto& r : suite["resources"])
        context.resources.push_back(r);
    apply_bundles(suite["bundles"], context.bundle);
    std::string name = path + " / " + suite["name"].as<std::string>("");

    if (!suite["tests"] && context.bundle.errors) {
        std::vector<std::string> failures;
        build_bundle(context, failures);
        EXPECT_TRUE(failures.empty()) << name << ": " << (failures.empty() ? "" : failures[0]);
        ++(failures.empty() ? tally.passed : tally.failed);
    }

    for (const auto& test : suite["tests"]) {
        std::string test_name = name + " / " + test["name"].as<std::string>("");
        if (test["skip"] && test["skip"].as<bool>()) {
            ++tally.skipped;
            continue;
        }
        Context test_context = context;
        for (const auto& r : test["resources"])
            test_context.resources.push_back(r);
        apply_bundles(test["bundles"], test_context.bundle);
        std::vector<std::string> failures;
        auto bundle = build_bundle(test_context, failures);
        for (const auto& a : test["asserts"])
            run_assert(*bundle, a, failures);
        for (const auto& f : failures)
            ADD_FAILURE() << test_name << ": " << f;
        ++(failures.empty() ? tally.passed : tally.failed);
    }
    for (const auto& child : suite["suites"])
        run_suite(child, context, name, tally);
}

TEST(RuntimeConformance, EverySuitePasses)
{
    auto dir = zub_base::testing::testdata_dir("fluent/runtime");
    if (!dir)
        GTEST_SKIP() << "fluent runtime fixtures are absent";

    Context defaults;
    if (std::filesystem::exists(*dir / "defaults.yaml")) {
        YAML::Node d = YAML::LoadFile((*dir / "defaults.yaml").string());
        YAML::Node as_list;
        as_list.push_back(d["bundle"]);
        apply_bundles(as_list, defaults.bundle);
    }

    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(*dir)) {
        if (item.path().extension() == ".yaml" && item.path().filename() != "defaults.yaml")
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    Tally total;
    for (const auto& file : files) {
        YAML::Node root = YAML::LoadFile(file.string());
        Tally tally;
        for (const auto& suite : root["suites"])
            run_suite(suite, defaults, file.filename().string(), tally);
        std::cout << "[ runtime  ] " << file.filename().string() << ": " << tally.passed << " passed, " << tally.failed
                  << " failed, " << tally.skipped << " skipped by the fixture\n";
        total.passed += tally.passed;
        total.failed += tally.failed;
        total.skipped += tally.skipped;
    }
    std::cout << "[ runtime  ] all files: " << total.passed << " passed, " << total.failed << " failed, " << total.skipped
              << " skipped by the fixture\n";
    EXPECT_EQ(total.failed, 0u);
    EXPECT_GT(total.passed, 0u);
}

} // namespace
} // namespace zub_fluent
