// The chrome's catalogs and their accessors: every catalog holds the English
// keys with the English arguments, the accessors carry them, plurals select
// by the locale's rules, and the main window's options.

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_fluent/parser.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/res.hpp>

#include "support/catalogs.hpp"

namespace {

using namespace zubapp::res;
using zub_localization::strip_isolates;

// Localization and the reactive runtime are per thread: each test starts clean.
template <class F>
void on_fresh_thread(F&& body)
{
    std::thread thread([&] {
        test_catalogs::install();
        body();
    });
    thread.join();
}

using Variables = std::set<std::string>;

void collect(const zub_fluent::ast::Pattern& pattern, Variables& out);

void collect(const zub_fluent::ast::InlineExpression& expression, Variables& out);

void collect(const zub_fluent::ast::Expression& expression, Variables& out)
{
    if (const auto* select = std::get_if<zub_fluent::ast::SelectExpression>(&expression.kind)) {
        collect(select->selector, out);
        for (const auto& variant : select->variants)
            collect(variant.value, out);
    } else {
        collect(std::get<zub_fluent::ast::InlineExpression>(expression.kind), out);
    }
}

void collect(const zub_fluent::ast::InlineExpression& expression, Variables& out)
{
    if (const auto* variable = std::get_if<zub_fluent::ast::VariableReference>(&expression.kind))
        out.insert(variable->id.name);
    else if (const auto* nested = std::get_if<zub_fluent::ast::PlaceableExpression>(&expression.kind))
        collect(*nested->expression, out);
}

void collect(const zub_fluent::ast::Pattern& pattern, Variables& out)
{
    for (const auto& element : pattern.elements)
        if (const auto* placeable = std::get_if<zub_fluent::ast::Placeable>(&element.kind))
            collect(placeable->expression, out);
}

// Message key → the variables its text (any variant) names; junk fails the test.
std::map<std::string, Variables> messages(std::string_view tag, std::string_view source)
{
    auto parsed = zub_fluent::parse(source);
    for (const auto& error : parsed.errors)
        ADD_FAILURE() << tag << ": " << error.message();
    std::map<std::string, Variables> out;
    for (const auto& entry : parsed.resource.body) {
        const auto* message = std::get_if<zub_fluent::ast::Message>(&entry.kind);
        if (!message)
            continue;
        Variables vars;
        if (message->value)
            collect(*message->value, vars);
        EXPECT_FALSE(out.contains(message->id.name)) << tag << " defines " << message->id.name << " twice";
        out[message->id.name] = vars;
    }
    return out;
}

TEST(Catalogs, EveryCatalogHasTheEnglishKeysAndArguments)
{
    const std::vector<std::string> order { "ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "pt-BR", "ru", "zh-CN" };
    std::vector<std::string> tags;
    std::map<std::string, Variables> english;
    for (const auto& [tag, text] : catalogs()) {
        tags.emplace_back(tag);
        if (tag == "en")
            english = messages(tag, text);
    }
    EXPECT_EQ(tags, order);
    ASSERT_EQ(english.size(), 248u);
    EXPECT_EQ(english.at("blocking_add_done"), (Variables { "rules", "title" }));
    EXPECT_EQ(english.at("download_progress"), (Variables { "received", "total" }));

    for (const auto& [tag, text] : catalogs()) {
        auto theirs = messages(tag, text);
        for (const auto& [key, vars] : english) {
            auto it = theirs.find(key);
            if (it == theirs.end()) {
                ADD_FAILURE() << tag << " lacks " << key;
                continue;
            }
            EXPECT_EQ(it->second, vars) << tag << ": the arguments of " << key;
        }
        for (const auto& [key, vars] : theirs)
            EXPECT_TRUE(english.contains(key)) << tag << " has " << key << ", which English has not";
    }
}

struct Accessor {
    LocalizedText text;
    std::string key;
    std::vector<std::string> args;
};

// The accessors that take arguments, each called with 7 or "‹name›".
std::vector<Accessor> with_arguments()
{
    return {
        { str::tab_number(7), "tab_number", { "n" } },
        { str::tab_count(7), "tab_count", { "n" } },
        { str::address_placeholder("‹engine›"), "address_placeholder", { "engine" } },
        { str::search_with("‹engine›"), "search_with", { "engine" } },
        { str::switch_to_tab("‹site›"), "switch_to_tab", { "site" } },
        { str::find_count(7, 7), "find_count", { "current", "total" } },
        { str::actual_size_percent(7), "actual_size_percent", { "percent" } },
        { str::blocking_status_ready(7), "blocking_status_ready", { "lists" } },
        { str::blocking_list_updated_minutes(7), "blocking_list_updated_minutes", { "n" } },
        { str::blocking_list_updated_hours(7), "blocking_list_updated_hours", { "n" } },
        { str::blocking_list_updated_days(7), "blocking_list_updated_days", { "n" } },
        { str::blocking_add_failed("‹error›"), "blocking_add_failed", { "error" } },
        { str::blocking_add_done(7, "‹title›"), "blocking_add_done", { "rules", "title" } },
        { str::blocking_add_unsupported(7), "blocking_add_unsupported", { "n" } },
        { str::blocking_status_kept("‹lists›"), "blocking_status_kept", { "lists" } },
        { str::blocking_status_download_failed("‹lists›", "‹cause›", "‹time›"),
          "blocking_status_download_failed",
          { "lists", "cause", "time" } },
        { str::blocking_site_default("‹level›"), "blocking_site_default", { "level" } },
        { str::blocked_count(7), "blocked_count", { "n" } },
        { str::download_confirm("‹name›"), "download_confirm", { "name" } },
        { str::download_open_failed("‹name›"), "download_open_failed", { "name" } },
        { str::download_progress("‹received›", "‹total›"), "download_progress", { "received", "total" } },
        { str::open_app_message("‹url›"), "open_app_message", { "url" } },
        { str::sign_in_message("‹host›"), "sign_in_message", { "host" } },
        { str::error_host_message("‹host›"), "error_host_message", { "host" } },
        { str::error_timeout_message("‹host›"), "error_timeout_message", { "host" } },
        { str::error_connection_message("‹host›"), "error_connection_message", { "host" } },
        { str::error_secure_message("‹host›"), "error_secure_message", { "host" } },
        { str::error_certificate_message("‹host›"), "error_certificate_message", { "host" } },
        { str::error_other_message("‹host›"), "error_other_message", { "host" } },
        { str::visit_anyway_message("‹host›"), "visit_anyway_message", { "host" } },
    };
}

TEST(Catalogs, AccessorsCarryTheirArgumentsIntoEveryLanguage)
{
    on_fresh_thread([] {
        auto accessors = with_arguments();
        ASSERT_EQ(accessors.size(), 30u);
        std::map<std::string, Variables> english;
        for (const auto& [tag, text] : catalogs())
            if (tag == "en")
                english = messages(tag, text);
        for (const auto& a : accessors) {
            EXPECT_EQ(a.text.key(), a.key);
            std::vector<std::string> names;
            for (const auto& [name, value] : a.text.args())
                names.push_back(name);
            EXPECT_EQ(names, a.args) << a.key;
            EXPECT_EQ(Variables(names.begin(), names.end()), english[a.key]) << a.key;
            for (const auto& [tag, source] : catalogs()) {
                zub_localization::set_locale(tag);
                std::string shown = strip_isolates(a.text.format());
                EXPECT_EQ(shown.find("\u27E8"), std::string::npos) << a.key << " in " << tag << ": " << shown;
                for (const auto& [name, value] : a.text.args()) {
                    bool text_arg = std::holds_alternative<zub_localization::FArg::Text>(value.kind);
                    // Numbers take the locale's digits (Arabic-Indic in "ar").
                    bool found = text_arg ? shown.find("‹" + name + "›") != std::string::npos
                                          : shown.find("7") != std::string::npos || shown.find("٧") != std::string::npos;
                    EXPECT_TRUE(found) << a.key << " in " << tag << " lost $" << name << ": " << shown;
                }
            }
        }
        zub_localization::set_locale("en");
        EXPECT_EQ(str::new_tab().format(), "New Tab");
        EXPECT_EQ(str::delete_().key(), "delete");
        EXPECT_EQ(str::try_again().format(), "Try Again");
    });
}

TEST(Catalogs, EnglishTextsAndPlurals)
{
    on_fresh_thread([] {
        zub_localization::set_locale("en");
        struct Case {
            LocalizedText text;
            const char* shown;
        };
        const Case cases[] = {
            { str::tab_count(1), "1 Tab" },
            { str::tab_count(5), "5 Tabs" },
            { str::tab_count(0), "0 Tabs" }, // 0 takes the default variant
            { str::find_count(3, 12), "3 of 12" },
            { str::blocked_count(1), "1 item blocked" },
            { str::blocked_count(4), "4 items blocked" },
            { str::download_confirm("report.pdf"), "Download “report.pdf”?" },
            { str::download_open_failed("report.xyz"), "No application can open “report.xyz”." },
            { str::actual_size_percent(125), "Actual Size (125%)" },
            { str::address_placeholder("DuckDuckGo"), "Search DuckDuckGo or enter address" },
            { str::blocking_add_done(1, "EasyList"), "Added “EasyList”: 1 rule." },
            { str::blocking_add_done(30, "EasyList"), "Added “EasyList”: 30 rules." },
            { str::download_progress("1.0 KB", "2.0 KB"), "1.0 KB of 2.0 KB" },
            { str::find_on_page(), "Find on Page…" },
            { str::open_location(), "Open Location…" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(strip_isolates(c.text.format()), c.shown) << c.text.key();
        EXPECT_EQ(app_title(), "Velto");

        // Russian has three number forms; the locale's rules choose them.
        zub_localization::set_locale("ru");
        const std::pair<int, const char*> russian[] = { { 1, "1 вкладка" }, { 3, "3 вкладки" }, { 5, "5 вкладок" }, { 21, "21 вкладка" } };
        for (const auto& [n, shown] : russian)
            EXPECT_EQ(strip_isolates(str::tab_count(n).format()), shown) << n;
    });
}

TEST(Catalogs, AShownTextFollowsTheLocale)
{
    on_fresh_thread([] {
        zub_localization::set_locale("en");
        LocalizedText text = str::find_count(1, 2);
        std::vector<std::string> shown;
        zub_reactive::Effect::create([&] { shown.push_back(strip_isolates(text.format())); });
        zub_localization::set_locale("de");
        zub_reactive::flush_sync();
        zub_localization::set_locale("es");
        zub_reactive::flush_sync();
        EXPECT_EQ(shown, (std::vector<std::string> { "1 of 2", "1 von 2", "1 de 2" }));
    });
}

TEST(WindowOptions, MainWindow)
{
    on_fresh_thread([] {
        zub_localization::set_locale("en");
        auto options = window_options();
        EXPECT_EQ(options.width, 1280);
        EXPECT_EQ(options.height, 840);
        ASSERT_TRUE(options.min_size.has_value());
        EXPECT_EQ(*options.min_size, (zub_spec::WindowSize { 360, 420 }));
        EXPECT_EQ(options.version, "2.0.0");
        EXPECT_EQ(options.dev_language, "en");
        EXPECT_EQ(options.catalogs.size(), 13u);
        ASSERT_NE(options.title_provider, nullptr);
        EXPECT_EQ(options.title_provider(), "Velto");
    });
}

} // namespace
