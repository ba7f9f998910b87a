#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_process/ffi_guard.hpp>

using namespace zub_process;

namespace {
int g_recoveries = 0;
void recover() { ++g_recoveries; }
} // namespace

TEST(FfiGuard, ContainsPanicsLogsAndRecovers)
{
    ffi_guard::set_recovery(&recover);
    std::vector<std::string> errors;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Error)
            errors.push_back(std::string(r.target) + " | " + std::string(r.message));
    });

    EXPECT_EQ(ffi_guard::contain([] { return std::optional<int>(5); }), 5);
    EXPECT_EQ(g_recoveries, 0);

    auto none = ffi_guard::contain([]() -> std::optional<int> { zub_base::panic("index 4 out of range"); });
    EXPECT_EQ(none, std::nullopt);
    ffi_guard::contain([] { throw 17; });
    int zero = ffi_guard::contain([]() -> int { throw std::runtime_error("bad"); });
    EXPECT_EQ(zero, 0);

    EXPECT_EQ(ffi_guard::contain(-1, []() -> int { throw "x"; }), -1) << "the fallback form";
    EXPECT_EQ(ffi_guard::contain(-1, [] { return 4; }), 4);
    errors.pop_back();
    --g_recoveries;

    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "zub_process::ffi_guard | panic contained at an FFI boundary: index 4 out of range");
    EXPECT_EQ(errors[1], "zub_process::ffi_guard | panic contained at an FFI boundary: <non-string panic>");
    EXPECT_EQ(errors[2], "zub_process::ffi_guard | panic contained at an FFI boundary: bad");
    EXPECT_EQ(g_recoveries, 3);
    EXPECT_FALSE(ffi_guard::set_recovery(nullptr)) << "the first recovery function stays";
}
