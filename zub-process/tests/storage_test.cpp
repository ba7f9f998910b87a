#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <zub_process/storage.hpp>

using namespace zub_process::storage;

namespace {

using EnvMap = std::map<std::string, std::optional<std::string>>;

// Sets the storage variables for one test and restores the environment after it.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values)
    {
        for (const char* name : { "ZUB_APP_ID", "ZUB_DATA_DIR", "ZUB_CACHE_DIR", "HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "XDG_CONFIG_HOME" }) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

std::string str(const std::optional<std::filesystem::path>& p) { return p ? p->string() : "<none>"; }

} // namespace

TEST(Storage, FolderNameReplacesTrimsAndNeverEscapes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        { "a/b:c", "a_b_c" },
        { "  ..", "zub-app" },
        { "   ", "zub-app" },
        { "", "zub-app" },
        { ".", "zub-app" },
        { "a\tb", "a_b" },
        { "\tab", "_ab" },
        { "\xC2\xA0name\xE2\x80\x83", "name" },
        { "x\x7F\xC2\x85y", "x__y" },
        { "q\"*<>?\\|", "q_______" },
        { "org.velto.Velto", "org.velto.Velto" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(folder_name(c.in), c.out) << "input '" << c.in << "'";
}

TEST(Storage, AppIdFallsBackToTheBuiltInIdentifier)
{
    {
        ScopedEnv env(EnvMap { { "ZUB_APP_ID", "" } });
        EXPECT_EQ(app_id(), folder_name(BUILT_IN_APP_ID));
    }
    {
        ScopedEnv env(EnvMap { { "ZUB_APP_ID", "\xff" } });
        EXPECT_EQ(app_id(), folder_name(BUILT_IN_APP_ID));
    }
    {
        ScopedEnv env(EnvMap { { "ZUB_APP_ID", "my/app" } });
        EXPECT_EQ(app_id(), "my_app");
    }
}

TEST(Storage, ResolutionOrder)
{
    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        const char* data;
        const char* cache;
        const char* config;
        const char* why;
    };
    const Case cases[] = {
        { { { "ZUB_APP_ID", "app" }, { "ZUB_DATA_DIR", "/tmp/d" } }, "/tmp/d", "/tmp/d/cache", "/tmp/d/config",
          "data dir overrides all" },
        { { { "ZUB_APP_ID", "app" }, { "ZUB_DATA_DIR", "/tmp/d" }, { "ZUB_CACHE_DIR", "/tmp/c" } }, "/tmp/d", "/tmp/c",
          "/tmp/d/config", "cache dir overrides the cache" },
        { { { "ZUB_APP_ID", "app" }, { "ZUB_DATA_DIR", "rel/d" }, { "HOME", "/home/u" } }, "/home/u/.local/share/app",
          "/home/u/.cache/app", "/home/u/.config/app", "relative data dir falls back to HOME" },
        { { { "ZUB_APP_ID", "app" }, { "HOME", "/home/u" }, { "XDG_DATA_HOME", "/x/data" }, { "XDG_CACHE_HOME", "/x/cache" },
            { "XDG_CONFIG_HOME", "rel" } },
          "/x/data/app", "/x/cache/app", "/home/u/.config/app", "XDG variables when absolute" },
        { { { "ZUB_APP_ID", "app" }, { "HOME", "relative" } }, "<none>", "<none>", "<none>", "no usable variable" },
        { { { "ZUB_APP_ID", "app" } }, "<none>", "<none>", "<none>", "nothing set" },
    };
    for (const auto& c : cases) {
        ScopedEnv env(c.env);
        EXPECT_EQ(str(data_dir()), c.data) << c.why;
        EXPECT_EQ(str(cache_dir()), c.cache) << c.why;
        EXPECT_EQ(str(config_dir()), c.config) << c.why;
    }
}

TEST(Storage, DataDirForAnotherApplication)
{
    ScopedEnv env(EnvMap { { "HOME", "/home/u" } });
    EXPECT_EQ(str(data_dir_for("Other:App")), "/home/u/.local/share/Other_App");
}
