#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/typed.hpp>
#include <zub_reactive/flush.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::read_text;
using zub_base::testing::TempDir;
using zub_base::testing::write_text;

using namespace zub_part_preferences;
using namespace zub_part_preferences::typed;
namespace fs = std::filesystem;

namespace {

// The runtime, the signal cache and the failure list are per thread, so
// each test body gets a thread of its own and starts from nothing.
template <class F>
void on_fresh_thread(F&& body)
{
    std::thread thread(std::forward<F>(body));
    thread.join();
}

// A memory store that counts its operations and can refuse writes.
class CountingStore final : public Store {
public:
    std::optional<std::string> get(std::string_view key) override
    {
        ++gets;
        return inner.get(key);
    }
    bool set(std::string_view key, std::string_view text) override
    {
        ops.push_back("set " + std::string(key) + "=" + std::string(text));
        return !refuse && inner.set(key, text);
    }
    bool remove(std::string_view key) override
    {
        ops.push_back("remove " + std::string(key));
        return inner.remove(key);
    }

    MemoryStore inner;
    std::vector<std::string> ops;
    int gets = 0;
    bool refuse = false;
};

std::shared_ptr<CountingStore> install_counting()
{
    auto store = std::make_shared<CountingStore>();
    install_store(store);
    return store;
}

bool default_false() { return false; }
std::int64_t default_ten() { return 10; }
std::string default_empty() { return ""; }
double default_zero() { return 0.0; }
Appearance default_system() { return Appearance::System; }

void turn(const std::function<void()>& f) { zub_reactive::batch(f); }

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() { ::unsetenv(m_name); }

private:
    const char* m_name;
};

} // namespace

TEST(TypedPreferences, StoredTextsDecodeOrFallBackToTheDefault)
{
    struct Case {
        const char* stored;
        bool expected_bool;
        std::int64_t expected_int;
    };
    const Case cases[] = {
        { "1", true, 1 },
        { "yes", false, 10 },
        { "TRUE", false, 10 },
        { " 5", false, 10 },
        { "5.0", false, 10 },
        { "+5", false, 5 },
        { "0", false, 0 },
    };
    for (const auto& c : cases) {
        on_fresh_thread([&] {
            auto store = install_counting();
            store->inner.set("b", c.stored);
            store->inner.set("i", c.stored);
            static constexpr Pref<bool> flag { "b", default_false };
            static constexpr Pref<std::int64_t> number { "i", default_ten };
            EXPECT_EQ(flag.signal().get(), c.expected_bool) << c.stored;
            EXPECT_EQ(number.signal().get(), c.expected_int) << c.stored;
            // A text that does not decode stays in the store untouched.
            EXPECT_EQ(store->inner.get("b"), c.stored);
            EXPECT_TRUE(store->ops.empty());
        });
    }
}

TEST(TypedPreferences, WritesReachTheStoreAtTurnEndAndTheDefaultRemovesTheKey)
{
    on_fresh_thread([] {
        auto store = install_counting();
        static constexpr Pref<std::int64_t> number { "velto.count", default_ten };
        auto sig = number.signal();
        EXPECT_EQ(sig.get(), 10);

        turn([&] {
            number.set(3);
            number.set(4);
            sig.set(5);
            EXPECT_TRUE(store->ops.empty()) << "nothing is written during set";
        });
        EXPECT_EQ(store->ops, std::vector<std::string> { "set velto.count=5" }) << "one operation, the final value";

        turn([&] { number.set(10); });
        EXPECT_EQ(store->ops.back(), "remove velto.count");
        EXPECT_EQ(store->inner.get("velto.count"), std::nullopt);
        EXPECT_EQ(sig.get(), 10);
        EXPECT_TRUE(persistence_failures().get_untracked().empty());
    });
}

TEST(TypedPreferences, OneSignalPerKeyReadOnce)
{
    on_fresh_thread([] {
        auto store = install_counting();
        store->inner.set("k", "dark");
        static constexpr Pref<Appearance> appearance { "k", default_system };
        auto a = appearance.signal();
        auto b = appearance.signal();
        EXPECT_EQ(a.key(), b.key());
        EXPECT_EQ(store->gets, 1);

        // Later changes to the store are not seen by the existing signal.
        store->inner.set("k", "light");
        EXPECT_EQ(appearance.signal().get(), Appearance::Dark);

        turn([&] { a.set(Appearance::Light); });
        EXPECT_EQ(b.get(), Appearance::Light);
        EXPECT_EQ(store->inner.get("k"), "light");

        // A signal cached for another value type counts as absent and is replaced.
        static constexpr Pref<std::string> as_text { "k", default_empty };
        EXPECT_EQ(as_text.signal().get(), "light");
        EXPECT_EQ(store->gets, 2);
    });
}

TEST(TypedPreferences, EnvironmentVariableForcesTheStartingValue)
{
    static constexpr Pref<std::string> language { "zub.locale", default_empty, "ZUB_TEST_FORCE_LOCALE" };
    on_fresh_thread([] {
        ScopedEnv env("ZUB_TEST_FORCE_LOCALE", "");
        auto store = install_counting();
        store->inner.set("zub.locale", "fr");
        EXPECT_EQ(language.signal().get(), "fr") << "an empty variable counts as unset";
    });
    on_fresh_thread([] {
        ScopedEnv env("ZUB_TEST_FORCE_LOCALE", "de");
        auto store = install_counting();
        store->inner.set("zub.locale", "fr");
        EXPECT_EQ(language.signal().get(), "");
        EXPECT_EQ(store->gets, 0) << "the store is not read";
        // Writes made during such a run are still stored.
        turn([&] { language.set("ja"); });
        EXPECT_EQ(store->inner.get("zub.locale"), "ja");
    });
}

TEST(TypedPreferences, RefusedWritesAreListedOnceUntilOneIsAccepted)
{
    on_fresh_thread([] {
        auto store = install_counting();
        store->refuse = true;
        std::vector<std::string> warnings;
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn)
                warnings.push_back(std::string(r.target) + ": " + std::string(r.message));
        });
        static constexpr Pref<bool> flag { "velto.flag", default_false };
        int notified = 0;
        zub_reactive::watch([] { return persistence_failures().get(); },
                            [&](const std::vector<std::string>&, const std::vector<std::string>&) { ++notified; });

        for (bool value : { true, false, true }) {
            // false is the default, so that write is a removal, which this store accepts.
            turn([&] { flag.set(value); });
        }
        EXPECT_EQ(persistence_failures().get_untracked(), std::vector<std::string> { "velto.flag" });
        // Listed, taken off by the accepted removal, listed again.
        EXPECT_EQ(notified, 3);
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0], "zub_part_preferences::typed: zub-part-preferences: the store refused to write "
                               "`velto.flag`; the value will not survive a relaunch");

        turn([&] { flag.set(true); }); // refused again: listed once still, no notification
        EXPECT_EQ(persistence_failures().get_untracked(), std::vector<std::string> { "velto.flag" });
        EXPECT_EQ(notified, 3);
        EXPECT_TRUE(flag.signal().get_untracked()) << "the signal keeps the value for the rest of the run";

        store->refuse = false;
        turn([&] { flag.set(true); });
        EXPECT_TRUE(persistence_failures().get_untracked().empty());
        EXPECT_EQ(store->inner.get("velto.flag"), "true");
    });
}

TEST(TypedPreferences, RemovalsThatDoNotTakeAreRefusals)
{
    // A store whose removals leave the value in place.
    class StickyStore final : public Store {
    public:
        std::optional<std::string> get(std::string_view) override { return "stuck"; }
        bool set(std::string_view, std::string_view) override { return true; }
        bool remove(std::string_view) override { return true; }
    };
    on_fresh_thread([] {
        install_store(std::make_shared<StickyStore>());
        remove_checked("a");
        note_persistence("b", false);
        EXPECT_EQ(persistence_failures().get_untracked(), (std::vector<std::string> { "a", "b" }));
        note_persistence("a", true);
        EXPECT_EQ(persistence_failures().get_untracked(), std::vector<std::string> { "b" });
    });
}

TEST(TypedPreferences, FloatsAreStoredAsShortestText)
{
    on_fresh_thread([] {
        auto store = install_counting();
        static constexpr Pref<double> zoom { "velto.zoom", default_zero };
        turn([&] { zoom.set(0.1); });
        EXPECT_EQ(store->inner.get("velto.zoom"), "0.1");
        install_store(store); // forget the signal, read again
        EXPECT_EQ(zoom.signal().get(), 0.1);
    });
}

TEST(TypedPreferences, WatchSeesChangesButNotTheCurrentValue)
{
    on_fresh_thread([] {
        install_counting();
        static constexpr Pref<std::int64_t> number { "n", default_ten };
        std::vector<std::int64_t> seen;
        auto scope = zub_reactive::Scope::child();
        scope.enter([&] { number.watch([&](std::int64_t value) { seen.push_back(value); }); });
        turn([&] { number.set(1); });
        turn([&] {
            number.set(2);
            number.set(3);
        });
        EXPECT_EQ(seen, (std::vector<std::int64_t> { 1, 3 }));
        scope.dispose();
        turn([&] { number.set(4); });
        EXPECT_EQ(seen.size(), 2u) << "the watch ends with its scope";
    });
}

TEST(TypedPreferences, NativeStoreSavesOnceAtTurnEnd)
{
    on_fresh_thread([] {
        install_store(nullptr);
        const fs::path file = *FileStore::native().path();
        static constexpr Pref<std::string> home { "test.native.home", default_empty };
        static constexpr Pref<bool> top { "test.native.top", default_false };
        home.signal();
        top.signal();
        turn([&] {
            home.set("https://example.org/");
            top.set(true);
            NativeStore().set("test.native.raw", "r");
            EXPECT_EQ(FileStore(file).get("test.native.raw"), std::nullopt) << "saved at turn end, not before";
        });
        FileStore reader(file);
        EXPECT_EQ(reader.get("test.native.home"), "https://example.org/");
        EXPECT_EQ(reader.get("test.native.top"), "true");
        EXPECT_EQ(reader.get("test.native.raw"), "r");

        // Outside a turn a write is saved before it returns.
        EXPECT_TRUE(NativeStore().set("test.native.now", "n"));
        EXPECT_EQ(FileStore(file).get("test.native.now"), "n");
        EXPECT_TRUE(NativeStore().remove("test.native.now"));
        EXPECT_EQ(FileStore(file).get("test.native.now"), std::nullopt);
    });
}

TEST(TypedPreferences, NativeSaveRefusedAtTurnEndListsEveryKeyItCarried)
{
    on_fresh_thread([] {
        install_store(nullptr);
        const fs::path file = *FileStore::native().path();
        // Make sure the store has been read, then put a directory where the file goes.
        (void)FileStore::native().get("anything");
        fs::path saved_aside = file;
        saved_aside += ".test-aside";
        std::error_code ignored;
        fs::rename(file, saved_aside, ignored);
        fs::create_directories(file / "blocker");

        static constexpr Pref<std::string> a { "test.refused.a", default_empty };
        static constexpr Pref<std::string> b { "test.refused.b", default_empty };
        turn([&] {
            a.set("1");
            b.set("2");
        });
        EXPECT_EQ(persistence_failures().get_untracked(), (std::vector<std::string> { "test.refused.a", "test.refused.b" }));
        EXPECT_EQ(FileStore::native().get("test.refused.a"), std::nullopt);

        // Outside a turn the refusal is the answer itself.
        EXPECT_FALSE(NativeStore().set("test.refused.c", "3"));

        fs::remove_all(file);
        fs::rename(saved_aside, file, ignored);
        turn([&] { a.set("again"); });
        EXPECT_EQ(persistence_failures().get_untracked(), std::vector<std::string> { "test.refused.b" });
    });
}
