#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include <velto_adblock/compile.hpp>
#include <zub_base/g_object.hpp>

#include "compile/json_check.hpp"
#include "lib/background.hpp"
#include "support.hpp"

namespace velto_adblock {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

struct Export {
    TempDir dir;
    std::vector<Input> inputs;

    void add(std::string id, std::string_view text, ListFormat format = ListFormat::Adblock)
    {
        SourceId sid(std::move(id));
        fs::path path = list_path(dir.path(), sid);
        testing::write_text(path, text);
        inputs.push_back(Input { path, content_hash(text), sid, format, Purpose::Ads });
    }
    ContentRules run(const Level& level, std::size_t limit = 150000)
    {
        auto r = content_rules(dir.path(), level, inputs, limit);
        EXPECT_TRUE(r) << (r ? "" : r.error().text());
        return r ? r.value() : ContentRules {};
    }
    static json rules_of(const ContentRuleList& l)
    {
        auto text = l.read_json();
        EXPECT_TRUE(text);
        return json::parse(text ? text.value() : "[]");
    }
};

std::string many(std::size_t blocking, std::size_t exceptions)
{
    std::string text;
    text.reserve((blocking + exceptions) * 24);
    for (std::size_t i = 0; i < blocking; ++i)
        text += "||b" + std::to_string(i) + ".example^\n";
    for (std::size_t i = 0; i < exceptions; ++i)
        text += "@@||e" + std::to_string(i) + ".example^\n";
    return text;
}

const json FIRST_PARTY_EXEMPTION = json::parse(
    R"({"action":{"type":"ignore-previous-rules"},"trigger":{"load-type":["first-party"],"resource-type":["image","style-sheet","script","font","raw","svg-document","media"],"url-filter":".*"}})");
const json FIRST_PARTY_DOCUMENT = json::parse(
    R"({"action":{"type":"ignore-previous-rules"},"trigger":{"load-type":["first-party"],"resource-type":["document"],"url-filter":".*"}})");

TEST(ContentRuleExport, FolderManifestAndReuse)
{
    Export e;
    e.add("easylist", "||ads.example^\n");
    ContentRules rules = e.run(Level::strong());
    std::uint64_t hash = inputs_hash(Level::strong(), e.inputs);
    std::string version = hex(export_hash(hash, 150000));
    EXPECT_EQ(rules.version, version);
    fs::path folder = e.dir.path() / ("webkit-strong-" + version);
    ASSERT_EQ(rules.lists.size(), 1u);
    EXPECT_EQ(rules.lists[0].identifier, "zub-adblock-strong-0");
    EXPECT_EQ(rules.lists[0].path, (folder / "rules-0.json").string());
    std::string manifest = testing::read_text(folder / "manifest.json");
    EXPECT_EQ(manifest, rules.to_json());
    EXPECT_TRUE(manifest.starts_with("{\n  \"version\": \"" + version + "\",\n  \"lists\": [\n    {\n      \"identifier\""));
    EXPECT_EQ(ContentRules::from_json(manifest), rules);
    EXPECT_FALSE(fs::exists(e.dir.path() / ("webkit-strong-" + version + ".tmp")));

    // Unchanged: reused as it is; a missing rules file rebuilds it in place.
    testing::write_text(folder / "marker", "x");
    EXPECT_EQ(e.run(Level::strong()), rules);
    EXPECT_TRUE(fs::exists(folder / "marker"));
    fs::remove(folder / "rules-0.json");
    EXPECT_EQ(e.run(Level::strong()), rules);
    EXPECT_TRUE(fs::exists(folder / "rules-0.json"));
    EXPECT_FALSE(fs::exists(folder / "marker"));

    // A rules file that does not read back as rules is compiled again too.
    const std::string written = testing::read_text(folder / "rules-0.json");
    for (const char* damage : { "[{\"action\":{\"type\":\"blo", "\xff\xfe garbage" }) {
        testing::write_text(folder / "rules-0.json", damage);
        EXPECT_EQ(e.run(Level::strong()), rules);
        EXPECT_EQ(testing::read_text(folder / "rules-0.json"), written) << damage;
    }

    // Another limit is another version; the old folder goes.
    ContentRules other = e.run(Level::strong(), 1000);
    EXPECT_NE(other.version, rules.version);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(ContentRuleExport, ExemptionsPerLevel)
{
    Export e;
    e.add("easylist", "||ads.example^\n##.generic\nsite.example##.local\nsite.example,other.example##.two\n"
                      "site.example##div:has-text(ad)\n");
    json strong = Export::rules_of(e.run(Level::strong()).lists.at(0));
    json aggressive = Export::rules_of(e.run(Level::aggressive()).lists.at(0));
    EXPECT_EQ(strong.back(), FIRST_PARTY_EXEMPTION);
    EXPECT_NE(std::find(strong.begin(), strong.end(), FIRST_PARTY_DOCUMENT), strong.end());
    EXPECT_EQ(std::find(aggressive.begin(), aggressive.end(), FIRST_PARTY_EXEMPTION), aggressive.end());
    EXPECT_EQ(std::find(aggressive.begin(), aggressive.end(), FIRST_PARTY_DOCUMENT), aggressive.end());
    std::vector<json> hiding;
    for (const json& r : strong)
        if (r["action"]["type"] == "css-display-none")
            hiding.push_back(r);
    ASSERT_EQ(hiding.size(), 2u) << strong.dump();
    for (const json& r : hiding) {
        ASSERT_TRUE(r["trigger"].contains("if-domain"));
        for (const json& d : r["trigger"]["if-domain"])
            EXPECT_TRUE(d.get<std::string>().starts_with("*")) << d;
        EXPECT_EQ(r["action"]["selector"].get<std::string>().find(":has-text("), std::string::npos);
    }
}

TEST(ContentRuleExport, SplitUnderTheRuleLimit)
{
    Export e;
    e.add("big", many(300000, 8));
    // The first-party document rule and the first-party exemption make ten exception rules.
    ContentRules rules = e.run(Level::strong());
    ASSERT_EQ(rules.lists.size(), 3u);
    EXPECT_EQ(rules.lists[0].rules, 150000u);
    EXPECT_EQ(rules.lists[1].rules, 150000u);
    EXPECT_EQ(rules.lists[2].rules, 30u);
    json last = Export::rules_of(rules.lists[2]);
    ASSERT_EQ(last.size(), 30u);
    for (std::size_t i = 20; i < 30; ++i)
        EXPECT_EQ(last[i]["action"]["type"], "ignore-previous-rules");
    EXPECT_EQ(last[29], FIRST_PARTY_EXEMPTION);
}

TEST(ContentRuleExport, ExceptionsThatFillTheLimit)
{
    {
        Export e;
        e.add("x", many(3, 7));
        ContentRules rules = e.run(Level::strong(), 10);
        ASSERT_EQ(rules.lists.size(), 3u) << "one blocking rule per list beside the nine exceptions";
        for (const auto& l : rules.lists)
            EXPECT_EQ(l.rules, 10u);
    }
    {
        Export e;
        e.add("x", many(1, 8));
        auto r = content_rules(e.dir.path(), Level::strong(), e.inputs, 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "filter compiler error: 10 exception rules leave no room under the limit of 10");
    }
    {
        Export e;
        e.add("x", many(0, 12));
        EXPECT_TRUE(e.run(Level::strong(), 10).lists.empty());
    }
    {
        Export e;
        e.add("x", "||a.example^\n");
        fs::remove(e.inputs[0].path);
        auto r = content_rules(e.dir.path(), Level::strong(), e.inputs, 10);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "cache file error: stored list x is missing");
    }
}

std::string compile_in_webkit(WebKitUserContentFilterStore* store, const std::string& id, const std::string& json_text)
{
    struct State {
        bool done = false;
        std::string error;
    } state;
    GBytes* bytes = g_bytes_new(json_text.data(), json_text.size());
    webkit_user_content_filter_store_save(
        store, id.c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter
                = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (filter)
                webkit_user_content_filter_unref(filter);
            else
                s->error = error ? error->message : "unknown failure";
            g_clear_error(&error);
            s->done = true;
        },
        &state);
    g_bytes_unref(bytes);
    while (!state.done)
        g_main_context_iteration(nullptr, TRUE);
    return state.error;
}

TEST(ContentRuleExport, WebKitAcceptsAnExportedLevel)
{
    Export e;
    auto easylist = testing::testdata_file("easylist/easylist.txt");
    auto easyprivacy = testing::testdata_file("easylist/easyprivacy.txt");
    if (easylist && easyprivacy) {
#if defined(__SANITIZE_ADDRESS__)
        // The instrumented conversion of the whole lists outlasts the test's time: a large slice still shows it.
        auto head = [](const std::string& text) {
            std::size_t pos = 0;
            for (int lines = 0; lines < 15000 && pos != std::string::npos; ++lines)
                pos = text.find('\n', pos + 1);
            return pos == std::string::npos ? text : text.substr(0, pos + 1);
        };
        *easylist = head(*easylist);
        *easyprivacy = head(*easyprivacy);
#endif
        e.add("easylist", *easylist);
        e.add("easyprivacy", *easyprivacy);
    } else {
        e.add("easylist", "||ads.example^\n@@||ads.example/ok^\nsite.example##.ad\n||x.example^$third-party,script\n");
    }
    ContentRules rules = e.run(Level::strong());
    ASSERT_FALSE(rules.lists.empty());
    fs::path store_dir = e.dir.path() / "webkit-store";
    auto store = zub_base::adopt_object(webkit_user_content_filter_store_new(store_dir.c_str()));
    for (const ContentRuleList& l : rules.lists) {
        auto text = l.read_json();
        ASSERT_TRUE(text);
        EXPECT_EQ(compile_in_webkit(store.get(), l.identifier, text.value()), "") << l.identifier;
    }
}

// The conversion runs lowered on a thread of its own: the thread that asked
// keeps its priority for the jobs after, and answers and failures come back.
TEST(ContentRuleExport, ConvertsAtTheLowestPriority)
{
    int before = detail::thread_nice();
    int policy = detail::thread_policy();
    ASSERT_LT(before, 19) << "the test needs a thread that can still be lowered";
    ASSERT_NE(policy, SCHED_IDLE) << "the test needs a thread that can still be lowered";
    auto [nice, idle] = detail::in_background([] { return std::pair(detail::thread_nice(), detail::thread_policy()); });
    EXPECT_EQ(nice, 19);
    EXPECT_EQ(idle, SCHED_IDLE) << "a thread of the window or the page that wakes takes the core from it at once";
    EXPECT_EQ(detail::thread_nice(), before);
    EXPECT_EQ(detail::thread_policy(), policy);

    Export e;
    e.add("ads", "||ads.example^\n");
    auto exported = detail::in_background([&] { return content_rules(e.dir.path(), Level::strong(), e.inputs, 150000); });
    ASSERT_TRUE(exported) << exported.error().text();
    EXPECT_EQ(exported.value().lists.size(), 1u);

    EXPECT_THROW(detail::in_background([]() -> int { throw std::runtime_error("lost"); }), std::runtime_error);
    EXPECT_EQ(detail::thread_nice(), before);
}

// The check of a reused rules file reads JSON as the library does: every
// case below, every cut of an exported file and every byte of it changed
// get the library's answer.
TEST(ContentRuleExport, TheReuseCheckReadsJsonAsTheLibraryDoes)
{
    const std::string_view cases[] = {
        "",
        " ",
        "[]",
        " [ ] ",
        "{}",
        "[",
        "]",
        "[,]",
        "[1,]",
        "[1 2]",
        "{\"a\":1}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "[{\"a\":[{}]}]",
        "[{]",
        "[}",
        "{]",
        "[[[[[[[[[[]]]]]]]]]]",
        "[[[[[[[[[[]]]]]]]]]",
        "0",
        "-0",
        "01",
        "-",
        "1.",
        "1.5",
        ".5",
        "1e",
        "1e+",
        "1E-7",
        "1e07",
        "-1.5e+300",
        "+1",
        "0x1",
        "1 1",
        "true",
        "tru",
        "truex",
        "false",
        "null",
        "nul",
        "[true,false,null]",
        "TRUE",
        "\"\"",
        "\"a",
        "\"\\\"\"",
        "\"\\/\\b\\f\\n\\r\\t\\\\\"",
        "\"\\x\"",
        "\"\\",
        "\"\\u00e9\"",
        "\"\\u00G0\"",
        "\"\\u12\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud83d\"",
        "\"\\ud83dx\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xff\"",
        "\"\x80\"",
        "\"\t\"",
        "\"\x01\"",
        "\"\x7f\"",
        "\xef\xbb\xbf[]",
        "\xef\xbb[]",
        "[]\n",
        "[]\x00",
        "[\x00]",
        "\xff\xfe garbage",
        "[{\"action\":{\"type\":\"blo",
    };
    for (std::string_view text : cases)
        EXPECT_EQ(detail::is_json(text), json::accept(text)) << ::testing::PrintToString(std::string(text));

    Export e;
    e.add("ads", "||ads.example^\n||track.example/\xc3\xa9^$third-party\n@@||ok.example^\nexample.com##.banner\n");
    ContentRules rules = e.run(Level::strong());
    ASSERT_EQ(rules.lists.size(), 1u);
    auto read = rules.lists[0].read_json();
    ASSERT_TRUE(read);
    const std::string written = read.value();
    ASSERT_TRUE(detail::is_json(written));
    for (std::size_t cut = 0; cut < written.size(); ++cut)
        ASSERT_FALSE(detail::is_json(std::string_view(written).substr(0, cut))) << "cut at " << cut;
    for (std::size_t at = 0; at < written.size(); ++at)
        for (char replaced : { '"', '\\', ']', '}', ',', ':', ' ', '1', 'x', '\0', '\x1f', '\xc3', '\xff' }) {
            std::string changed = written;
            changed[at] = replaced;
            ASSERT_EQ(detail::is_json(changed), json::accept(changed))
                << "byte " << at << " as " << static_cast<int>(replaced);
        }
}

} // namespace
} // namespace velto_adblock
