// WebKit compiles content-blocker lists itself and refuses a whole list for
// one rule it cannot take, so the conversion of the real lists is compiled
// here by WebKitGTK's own store.

#include <filesystem>

#include <gtest/gtest.h>

#include <webkit/webkit.h>

#include <velto_filters/content_rules.hpp>
#include <zub_base/testing/temp_dir.hpp>

#include "support.hpp"

namespace velto_filters {
namespace {

struct Compiled {
    bool done = false;
    std::string error;
};

std::string compile_in_webkit(WebKitUserContentFilterStore* store, const std::string& id, const std::string& json)
{
    Compiled state;
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    webkit_user_content_filter_store_save(
        store, id.c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Compiled*>(data);
            GError* error = nullptr;
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            if (filter) {
                webkit_user_content_filter_unref(filter);
            } else {
                s->error = error ? error->message : "unknown failure";
                g_clear_error(&error);
            }
            s->done = true;
        },
        &state);
    g_bytes_unref(bytes);
    while (!state.done)
        g_main_context_iteration(nullptr, TRUE);
    return state.error;
}

class WebKitCompile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_store = webkit_user_content_filter_store_new(m_dir.c_str());
    }
    void TearDown() override
    {
        if (m_store)
            g_object_unref(m_store);
    }

    zub_base::testing::TempDir m_scratch { "velto-filters-webkit" };
    std::filesystem::path m_dir = m_scratch.path();
    WebKitUserContentFilterStore* m_store = nullptr;
};

TEST_F(WebKitCompile, TheStoreRefusesWhatTheConverterMustNeverWrite)
{
    // The checks below are only worth something if WebKit really is this strict.
    EXPECT_NE(compile_in_webkit(m_store, "bad", R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])"), "");
    EXPECT_NE(compile_in_webkit(m_store, "bad", R"([{"trigger":{"url-filter":"a{2}"},"action":{"type":"block"}}])"), "");
    EXPECT_NE(compile_in_webkit(m_store, "bad",
                                R"([{"trigger":{"url-filter":"a","if-domain":["a.com"],"unless-domain":["b.com"]},"action":{"type":"block"}}])"),
              "");
    EXPECT_EQ(compile_in_webkit(m_store, "good", R"([{"trigger":{"url-filter":"a"},"action":{"type":"block"}}])"), "");
}

TEST_F(WebKitCompile, UnicodeFiltersAndPageExceptionsAreAccepted)
{
    FilterSet set;
    set.add_list("||b\xc3\xbc" "cher.example^\n/\xe5\xb9\xbf\xe5\x91\x8a/\n/caf\xc3\xa9+/\n"
                 "b\xc3\xbc" "cher.example##.ad\n/ad.$domain=b\xc3\xbc" "cher.example\n"
                 "@@||site.org^$document\n@@|https://site.org/free/$document\n",
                 ListFormat::Standard);
    ContentRuleConversion conversion = to_content_rules(set);
    EXPECT_EQ(conversion.skipped, 0u);
    EXPECT_EQ(compile_in_webkit(m_store, "unicode", rules_to_json(conversion.rules)), "");
}

TEST_F(WebKitCompile, EveryListOfEasyListAndEasyPrivacyIsAccepted)
{
    auto easylist = testing::testdata_file("easylist/easylist.txt");
    auto easyprivacy = testing::testdata_file("easylist/easyprivacy.txt");
    if (!easylist || !easyprivacy)
        GTEST_SKIP() << "the shared test data is absent";
    FilterSet set(DebugTexts::Keep);
    set.add_list(*easylist, ListFormat::Standard);
    set.add_list(*easyprivacy, ListFormat::Standard);
    ContentRuleConversion conversion = to_content_rules(set);
    ASSERT_GT(conversion.rules.size(), 50000u);

    auto lists = split_rule_lists(conversion.rules);
    ASSERT_TRUE(lists);
    ASSERT_FALSE(lists->empty());
    for (std::size_t i = 0; i < lists->size(); ++i) {
        const auto& list = (*lists)[i];
        EXPECT_LE(list.size(), WEBKIT_RULE_LIMIT);
        EXPECT_EQ(compile_in_webkit(m_store, "list-" + std::to_string(i), rules_to_json(list)), "") << "list " << i;
    }
}

} // namespace
} // namespace velto_filters
