#include <gtest/gtest.h>

#include <velto_adblock/compile.hpp>

#include "support.hpp"

#include <zub_base/log.hpp>

namespace velto_adblock {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Lists {
    TempDir dir;
    std::vector<Input> inputs;

    Input& add(std::string id, std::string_view text, Purpose purpose = Purpose::Ads, ListFormat format = ListFormat::Adblock)
    {
        SourceId sid(std::move(id));
        fs::path path = list_path(dir.path(), sid);
        testing::write_text(path, text);
        inputs.push_back(Input { path, content_hash(text), sid, format, purpose });
        return inputs.back();
    }
    std::shared_ptr<const Compiled> build(const Level& level, std::vector<SourceId> missing = {})
    {
        auto r = load_or_build(dir.path(), level, inputs, std::move(missing));
        EXPECT_TRUE(r) << (r ? "" : r.error().text());
        return r ? r.value() : nullptr;
    }
    std::vector<std::string> engine_files() const
    {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("engine-"))
                out.push_back(e.path().filename().string());
        return out;
    }
};

RequestInfo sub(std::string_view url, std::string_view page, std::optional<ResourceKind> kind = std::nullopt)
{
    return RequestInfo { url, page, kind, false };
}

TEST(Engines, CacheFileLayoutAndReuse)
{
    Lists l;
    l.add("easylist", "||ads.example^\n", Purpose::Ads);
    l.add("easyprivacy", "||track.example^\n", Purpose::Privacy);
    auto c = l.build(Level::strong(), { SourceId("zeta"), SourceId("alpha") });
    ASSERT_TRUE(c);
    EXPECT_EQ(c->missing, (std::vector<SourceId> { SourceId("alpha"), SourceId("zeta") })) << "sorted after a build";
    std::string name = engine_file_name(Level::strong(), inputs_hash(Level::strong(), l.inputs));
    EXPECT_EQ(c->cache_file, l.dir.path() / name);
    EXPECT_TRUE(name.starts_with("engine-strong-"));
    std::string bytes = testing::read_text(c->cache_file);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("ZUBADBK\x01", 8));
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes.substr(12, 2), std::string("\x08\x00", 2));
    EXPECT_EQ(bytes.substr(14, 8), "easylist");
    EXPECT_EQ(bytes[22], static_cast<char>(Purpose::Ads));

    // Loaded from the cache: the lists themselves are not read again.
    fs::remove(l.inputs[0].path);
    auto again = l.build(Level::strong(), { SourceId("zeta"), SourceId("alpha") });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->missing, (std::vector<SourceId> { SourceId("zeta"), SourceId("alpha") })) << "as given after a load";
    EXPECT_TRUE(again->decide(sub("https://ads.example/x.js", "https://page.example/")).decision.blocked);
}

TEST(Engines, UnusableCacheFilesAreRebuilt)
{
    Lists l;
    l.add("a", "||a.example^\n");
    l.add("b", "||b.example^\n");
    auto first = l.build(Level::light());
    std::string good = testing::read_text(first->cache_file);
    auto records = parse_engine_file(good);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);

    std::string swapped;
    {
        std::vector<SourceEngine> reversed;
        reversed.push_back(std::move((*records)[1]));
        reversed.push_back(std::move((*records)[0]));
        swapped = serialize_engine_file(reversed);
    }
    std::string wrong_count = good;
    wrong_count[8] = 3;
    // An engine written by an earlier format: its version word follows the engine's magic.
    std::string older = good;
    auto engine_at = older.find("VFENGINE");
    ASSERT_NE(engine_at, std::string::npos);
    older[engine_at + 8] = static_cast<char>(older[engine_at + 8] - 1);
    const std::string damaged[] = { good + "x", swapped, wrong_count, good.substr(0, 11), "ZUBADBK\x02" + good.substr(8), older };
    for (const std::string& bytes : damaged) {
        testing::write_text(first->cache_file, bytes);
        testing::write_text(l.dir.path() / "engine-light-0000000000000000.bin", "old");
        auto rebuilt = l.build(Level::light());
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(testing::read_text(first->cache_file), good);
        EXPECT_EQ(l.engine_files(), std::vector<std::string> { first->cache_file.filename().string() })
            << "the rebuild removes the older files of its level";
    }
    // Another level's files stay.
    testing::write_text(l.dir.path() / "engine-strong-0000000000000000.bin", "other");
    (void)l.build(Level::light());
    EXPECT_EQ(l.engine_files().size(), 2u);
}

TEST(Engines, AnEngineFileThatCannotBeWrittenIsTriedAgainAndTheEngineStillDecides)
{
    Lists l;
    l.add("easylist", "||ads.example^\n");
    std::uint64_t hash = inputs_hash(Level::strong(), l.inputs);
    // The file's place is taken by a folder: every write fails.
    fs::create_directories(l.dir.path() / engine_file_name(Level::strong(), hash) / "taken");
    std::vector<std::string> said;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == "velto_adblock")
            said.push_back(std::string(zub_base::log::level_name(r.level)) + " " + std::string(r.message));
    });
    auto c = l.build(Level::strong());
    ASSERT_TRUE(c);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_TRUE(said[0].starts_with("WARN the engine of strong could not be written (attempt 1 of 3): ")) << said[0];
    EXPECT_TRUE(said[2].starts_with("ERROR the engine of strong could not be written (attempt 3 of 3): ")) << said[2];
    EXPECT_TRUE(c->decide(sub("https://ads.example/x.js", "https://page.example/")).decision.blocked)
        << "requests are still decided, from memory";
}

TEST(Engines, AnEngineFlushedLaterIsWrittenWholeForItsReadersAtOnce)
{
    Lists now;
    now.add("easylist", "||ads.example^\n");
    auto flushed = now.build(Level::strong());
    ASSERT_TRUE(flushed);
    EXPECT_FALSE(flushed->unflushed);

    Lists later;
    later.add("easylist", "||ads.example^\n");
    auto built = load_or_build(later.dir.path(), Level::strong(), later.inputs, {}, zub_base::Sync::Later);
    ASSERT_TRUE(built) << built.error().text();
    EXPECT_TRUE(built.value()->unflushed);
    EXPECT_EQ(testing::read_text(built.value()->cache_file), testing::read_text(flushed->cache_file))
        << "a web process reads the same file before the flush";
    EXPECT_TRUE(flush_engine_file(*built.value()).is_ok());

    // Loaded from its file, an engine has nothing left to flush.
    auto loaded = load_or_build(later.dir.path(), Level::strong(), later.inputs, {}, zub_base::Sync::Later);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded.value()->unflushed);
    fs::remove(loaded.value()->cache_file);
    EXPECT_TRUE(flush_engine_file(*loaded.value()).is_error()) << "a file gone is said";
}

TEST(Engines, UnreadableListsFailTheBuild)
{
    Lists l;
    l.add("easylist", "||a.example^\n");
    l.add("easyprivacy", "||b.example^\n");
    fs::remove(l.inputs[0].path);
    fs::remove(l.inputs[1].path);
    auto r = load_or_build(l.dir.path(), Level::strong(), l.inputs, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "cache file error: stored lists are missing: easylist, easyprivacy");
}

TEST(Engines, CleaningAndGenericHiding)
{
    EXPECT_EQ(clean_list("a\r\n  b  \nx##+js(y)\nz#$#q\n\nc"), "a\nb\n\nc\n");
    // Every line, the last one too, ends with a newline once cleaned: a text
    // that ends with one has an empty last line. Only the dropped forms go.
    struct Case {
        std::string_view in, out;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "", "\n" },
             { "a\n", "a\n\n" },
             { "a\nb\nc", "a\nb\nc\n" },
             { "a\nb\nc\n", "a\nb\nc\n\n" },
             { "a\nb \nc\nd\n", "a\nb\nc\nd\n\n" },
             { "a\nb\r\nc\r\nd", "a\nb\nc\nd\n" },
             { "a\nb\nx#$#y\nc\nd", "a\nb\nc\nd\n" },
             { "x#@%#y\na\nb", "a\nb\n" },
             { "a\nb\n\tc\nd\n\n", "a\nb\nc\nd\n\n\n" },
             { "a\n##.ad\nb#@#+js(x)", "a\n##.ad\n" },
             // A form after another '#' of the line, and forms cut short by the line's end.
             { "a.example##.x#$#y\nb", "b\n" },
             { "a.example#@#.b##+js(c)\nd", "d\n" },
             { "a#@$\nb##+js\nc#", "a#@$\nb##+js\nc#\n" },
             { "a\n b", "a\nb\n" },
             { "a\xFF\nb", "a\xEF\xBF\xBD\nb\n" },
             // Lines move down within the text: trimmed ones, then a last one that fills it to its end.
             { "  a  \r\nbcdefgh", "a\nbcdefgh\n" },
             { "x#%#y\n#@#+js(z)\n###+js(q)\nx#@@$#y\nx#@#y", "x#@@$#y\nx#@#y\n" },
             { "\xFF#$#a\n\xFF\xFE b ", "\xEF\xBF\xBD\xEF\xBF\xBD b\n" },
             // A form is whole within its line: never joined across a line's end, found at the text's end.
             { "x#$\r\n#y\nz#%\n#\nlong.example,other.example##.banner-with-a-long-name #@#+js(q)",
               "x#$\n#y\nz#%\n#\n" },
             { "a\nq##+js(", "a\n" },
         })
        EXPECT_EQ(clean_list(c.in), c.out) << c.in;
    EXPECT_TRUE(is_generichide_exception("@@||a.example^$generichide"));
    EXPECT_TRUE(is_generichide_exception("@@||a.example^$domain=b.example, ghide"));
    EXPECT_FALSE(is_generichide_exception("@@||a.example^$generichide,x$script"));
    EXPECT_FALSE(is_generichide_exception("||a.example^$generichide"));

    Lists l;
    l.add("hiding", "##.banner\nexample.com##+js(noop)\n");
    l.add("exceptions", "@@||quiet.example^$generichide\n||x.example^\n");
    auto c = l.build(Level::light());
    ASSERT_TRUE(c);
    auto quiet = c->cosmetic("https://quiet.example/");
    EXPECT_TRUE(quiet.generichide);
    auto loud = c->cosmetic("https://loud.example/");
    EXPECT_FALSE(loud.generichide);
    std::vector<std::string> classes { "banner" };
    EXPECT_EQ(c->generic_selectors(classes, {}, {}), std::vector<std::string> { ".banner" });
    std::vector<std::string> except { ".banner" };
    EXPECT_TRUE(c->generic_selectors(classes, {}, except).empty());
}

TEST(Engines, DecisionsAcrossLists)
{
    Lists l;
    l.add("a", "||blocked.example^\n||imp.example^$important\n||lifted.example^\n", Purpose::Ads);
    l.add("b", "@@||lifted.example^\n@@||imp.example^\n@@||allowedpage.example^$document\n", Purpose::Privacy);
    l.add("c", "||track.example^\n", Purpose::Privacy);
    auto strong = l.build(Level::strong());
    auto aggressive = l.build(Level::aggressive());
    ASSERT_TRUE(strong && aggressive);

    auto blocked = strong->decide(sub("https://blocked.example/x.png", "https://page.example/"));
    EXPECT_EQ(blocked.decision, (Decision { true, SourceId("a") }));
    EXPECT_EQ(blocked.purpose, Purpose::Ads);
    EXPECT_EQ(strong->decide(sub("https://track.example/p", "https://page.example/")).decision.list, SourceId("c"));
    EXPECT_FALSE(strong->decide(sub("https://lifted.example/x.js", "https://page.example/")).decision.blocked)
        << "an exception in list b lifts a block of list a";
    EXPECT_TRUE(strong->decide(sub("https://imp.example/x.js", "https://page.example/")).decision.blocked)
        << "important beats an exception of another list";
    EXPECT_FALSE(strong->decide(sub("https://imp.example/x.js", "https://allowedpage.example/")).decision.blocked)
        << "a page allowed as a whole by one list lifts even an important block of another";
    EXPECT_FALSE(strong->decide(sub("https://blocked.example/x.js", "https://allowedpage.example/")).decision.blocked);
    EXPECT_FALSE(strong->decide(sub("https://ok.example/x.js", "https://page.example/")).decision.blocked);
    EXPECT_EQ(strong->blocked_by(2).decision.list, SourceId("c"));

    // Same-site and document requests.
    EXPECT_FALSE(strong->decide(sub("https://blocked.example/x.png", "https://blocked.example/")).decision.blocked);
    EXPECT_TRUE(aggressive->decide(sub("https://blocked.example/x.png", "https://blocked.example/")).decision.blocked);
    RequestInfo nav { "https://blocked.example/", "", std::nullopt, true };
    EXPECT_FALSE(strong->decide(nav).decision.blocked);
    EXPECT_TRUE(aggressive->decide(nav).decision.blocked);
    EXPECT_FALSE(strong->decide(sub("not a url", "https://page.example/")).decision.blocked);
}

} // namespace
} // namespace velto_adblock
