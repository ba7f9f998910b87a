#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_base/result.hpp>
#include <zub_base/saturate.hpp>
#include <zub_base/unique_function.hpp>

using namespace zub_base;

namespace {

Result<int, std::string> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return Err { std::string("not a digit: ") + c };
    return c - '0';
}

Result<int, std::string> sum_digits(const char* text)
{
    int sum = 0;
    for (; *text; ++text)
        sum += ZUB_TRY(parse_digit(*text));
    return sum;
}

Result<void, std::string> check_positive(int n)
{
    if (n <= 0)
        return Err { std::string("not positive") };
    return {};
}

} // namespace

TEST(Result, TryPropagatesFirstErrorAndUnwrapsValues)
{
    auto ok = sum_digits("123");
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(ok.value(), 6);

    auto bad = sum_digits("1x3");
    ASSERT_TRUE(bad.is_error());
    EXPECT_EQ(bad.error(), "not a digit: x");

    EXPECT_TRUE(check_positive(1).is_ok());
    EXPECT_EQ(check_positive(0).error(), "not positive");
}

TEST(Result, SameValueAndErrorTypeStayDistinct)
{
    Result<std::string, std::string> value = std::string("v");
    Result<std::string, std::string> error = Err { std::string("e") };
    EXPECT_TRUE(value.is_ok());
    EXPECT_TRUE(error.is_error());
    EXPECT_EQ(error.value_or("fallback"), "fallback");
}

TEST(UniqueFunction, OwnsMoveOnlyCapturesInlineAndOnHeap)
{
    auto counter = std::make_shared<int>(0);
    {
        auto owned = std::make_unique<int>(41);
        UniqueFunction<int()> small([p = std::move(owned), counter] { return *p + 1 + *counter * 0; });
        EXPECT_EQ(counter.use_count(), 2);
        UniqueFunction<int()> moved = std::move(small);
        EXPECT_FALSE(small);
        EXPECT_EQ(moved(), 42);

        struct Big {
            std::shared_ptr<int> keep;
            char padding[128] = {};
            int operator()(int x) { return x * 2; }
        };
        UniqueFunction<int(int)> big(Big { counter });
        EXPECT_EQ(counter.use_count(), 3);
        UniqueFunction<int(int)> big2;
        big2 = std::move(big);
        EXPECT_EQ(big2(21), 42);
        big2 = nullptr;
        EXPECT_EQ(counter.use_count(), 2);
    }
    EXPECT_EQ(counter.use_count(), 1) << "captures are destroyed with the function";
}

TEST(Panic, TextOfEachPayloadKind)
{
    auto text_of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return panic_text(std::current_exception(), "<fallback>");
        }
        return std::string("not thrown");
    };
    EXPECT_EQ(text_of([] { panic("boom 7"); }), "boom 7");
    EXPECT_EQ(text_of([] { throw std::runtime_error("std error"); }), "std error");
    EXPECT_EQ(text_of([] { throw std::string("owned"); }), "owned");
    EXPECT_EQ(text_of([] { throw "static"; }), "static");
    EXPECT_EQ(text_of([] { throw 42; }), "<fallback>");
    EXPECT_EQ(panic_text(nullptr, "none"), "none");
}

TEST(Saturate, FloatToIntegerCastsClampAndMapNanToZero)
{
    struct Case {
        double in;
        long long expected;
    };
    const Case cases[] = {
        { 1.9, 1 }, { -1.9, -1 }, { 0.0 / 0.0, 0 }, { 1e300, INT64_MAX }, { -1e300, INT64_MIN },
        { 9.3e18, INT64_MAX }, { 1.0 / 0.0, INT64_MAX }, { -1.0 / 0.0, INT64_MIN },
    };
    for (const auto& c : cases)
        EXPECT_EQ(saturating_cast<long long>(c.in), c.expected) << "input " << c.in;

    EXPECT_EQ(saturating_cast<unsigned>(-5.0), 0u);
    EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-1), 0);
    EXPECT_EQ(saturating_cast<std::int8_t>(1000u), 127);
    EXPECT_EQ(saturating_cast<std::uint64_t>(-1), 0u);
}

TEST(Saturate, ArithmeticStopsAtTheEnds)
{
    EXPECT_EQ(saturating_add<std::int64_t>(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(saturating_add<std::int64_t>(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(saturating_sub<std::uint32_t>(1, 2), 0u);
    EXPECT_EQ(saturating_sub<std::int32_t>(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(saturating_sub<std::int32_t>(INT32_MAX, -1), INT32_MAX);
    EXPECT_EQ(saturating_mul<std::int64_t>(INT64_MAX / 2, -3), INT64_MIN);
    EXPECT_EQ(saturating_mul<std::uint16_t>(300, 300), 65535);
    EXPECT_EQ(saturating_add(2, 3), 5);
}
