// The rule-list self-check on the real engine: a local page loaded with the
// lists attached, once they compiled or while they compile, its title read
// back, and a list that does not compile reported by its identifier.

#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>

#include <zub_piece_webview/probe.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_pieces/leaves/progress.hpp>

namespace webkitgtk_test {
namespace {

namespace probe = zub_piece_webview::webkitgtk::probe;
using zub_piece_webview::content::ContentRuleList;

// A page whose title says whether the rules hid its marked element.
std::string write_page(const std::string& name)
{
    std::filesystem::path folder = private_root() / "probe" / name;
    std::filesystem::create_directories(folder);
    std::filesystem::path page = folder / "page.html";
    std::ofstream(page) << "<html><head><title>loading</title></head><body><div class=ad>ad</div><script>"
                           "addEventListener('load', () => { const d = document.querySelector('.ad');"
                           " document.title = getComputedStyle(d).display === 'none' ? 'hidden' : 'shown'; });"
                           "</script></body></html>";
    return page.string();
}

const char* HIDE_ADS = R"([{"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".ad"}}])";

std::optional<probe::Probe> await_probe(const std::function<void(probe::Done)>& begin)
{
    std::optional<probe::Probe> seen;
    begin([&](probe::Probe p) { seen = std::move(p); });
    EXPECT_TRUE(pump_until([&] { return seen.has_value(); }, std::chrono::seconds(60))) << "the probe never finished";
    return seen;
}

TEST(WebKitGtkProbe, APageLoadsWithTheListsAttachedAndItsTitleIsReadBack)
{
    run_app([] { return zub_core::build::AnyPiece(zub_pieces::leaves::spacer()); },
            [] {
                struct Case {
                    const char* name;
                    bool while_compiling;
                    std::vector<ContentRuleList> lists;
                    const char* title;
                    bool held;
                };
                const Case cases[] = {
                    { "compiled", false, { ContentRuleList("ads", "1", HIDE_ADS) }, "hidden", false },
                    { "compiling", true, { ContentRuleList("ads-late", "1", HIDE_ADS) }, "hidden", true },
                    { "no-lists", true, {}, "shown", false },
                };
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.name);
                    std::string page = write_page(c.name);
                    std::string store = (private_root() / "probe" / c.name / "store").string();
                    auto seen = await_probe([&](probe::Done done) {
                        if (c.while_compiling)
                            probe::navigate_while_compiling(c.lists, page, store, std::move(done));
                        else
                            probe::start(c.lists, page, store, std::move(done));
                    });
                    ASSERT_TRUE(seen);
                    EXPECT_EQ(seen->title, c.title);
                    EXPECT_EQ(seen->held, c.held);
                    EXPECT_TRUE(seen->errors.empty());
                    // The compiled list is kept in the run's own store.
                    if (!c.lists.empty()) {
                        EXPECT_FALSE(std::filesystem::is_empty(store));
                    }
                }
            });
}

TEST(WebKitGtkProbe, AListThatDoesNotCompileIsReportedAndThePageStillLoads)
{
    run_app([] { return zub_core::build::AnyPiece(zub_pieces::leaves::spacer()); },
            [] {
                std::string page = write_page("broken");
                std::string store = (private_root() / "probe" / "broken" / "store").string();
                auto seen = await_probe([&](probe::Done done) {
                    probe::navigate_while_compiling(
                        { ContentRuleList("broken", "1", "[{\"trigger\":{}}]"), ContentRuleList("ads", "2", HIDE_ADS) },
                        page, store, std::move(done));
                });
                ASSERT_TRUE(seen);
                ASSERT_EQ(seen->errors.size(), 1u);
                EXPECT_EQ(seen->errors[0].first, "broken");
                EXPECT_FALSE(seen->errors[0].second.empty());
                EXPECT_EQ(seen->title, "hidden") << "the list that compiled applies";
            });
}

} // namespace
} // namespace webkitgtk_test
