// The reply line: members in declared order, what is left out, and texts
// that cannot be written.

#include <gtest/gtest.h>

#include <zub_script_protocol/format.hpp>
#include <zub_script_protocol/reply.hpp>

using namespace zub_script_protocol;

namespace {

std::string line(const Reply& reply)
{
    auto written = write_reply(reply);
    EXPECT_TRUE(written.is_ok());
    return written.is_ok() ? written.value() : std::string();
}

TEST(ReplyWriting, MembersInDeclaredOrder)
{
    EXPECT_EQ(line(Reply::success()), R"({"ok":true,"retryable":false,"screenshot_unsupported":false})");
    EXPECT_EQ(line(Reply::fail("bad token", Retry::No)),
              R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})");

    Reply full = Reply::fail("x \"y\"", Retry::Yes);
    full.id_evidence = { { "tab", ids::EvidenceClass::Negative } };
    full.png_base64 = "iVBO";
    full.screenshot_unsupported = true;
    full.capture_revision = 7;
    full.fast_animations = false;
    full.data = JsonValue { R"({"b":1,"a":[true]})" };
    full.memory_sample = memory::MemorySample { 42 };
    full.main_thread_stalled = true;
    full.fast_retry = true; // never written
    EXPECT_EQ(line(full),
              R"({"id_evidence":[{"family":"tab","class":"negative"}],"ok":false,"error":"x \"y\"","retryable":true,)"
              R"("png_base64":"iVBO","screenshot_unsupported":true,"capture_revision":7,"fast_animations":false,)"
              R"("data":{"a":[true],"b":1},"memory_sample":{"bytes":42,"metric":"physical_footprint"},)"
              R"("main_thread_stalled":true})");
}

TEST(ReplyWriting, AnUnreadableFigureAndTextThatIsNotUtf8)
{
    Reply sample;
    sample.memory_sample = memory::MemorySample {};
    EXPECT_EQ(line(sample), R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
                            R"("memory_sample":{"bytes":null,"metric":"physical_footprint"}})");
    EXPECT_TRUE(write_reply(Reply::fail("\xff\xfe", Retry::No)).is_error());
    EXPECT_EQ(UNWRITABLE_REPLY, R"({"ok":false})");
}

TEST(FailureTexts, QuotedOptionalListAndNumberForms)
{
    EXPECT_EQ(format::quoted(R"(a"b\c)"), R"("a\"b\\c")");
    EXPECT_EQ(format::quoted("line\nnext\x01"), R"("line\nnext\u{1}")");
    EXPECT_EQ(format::optional_text(std::nullopt), "None");
    EXPECT_EQ(format::optional_text(std::string("x")), R"(Some("x"))");
    EXPECT_EQ(format::text_list({}), "[]");
    EXPECT_EQ(format::text_list({ "a", "b" }), R"(["a", "b"])");
    EXPECT_EQ(format::number(3), "3");
    EXPECT_EQ(format::number(2.5), "2.5");
    EXPECT_EQ(format::number(0.1), "0.1");
    EXPECT_EQ(format::number(-12), "-12");
    EXPECT_EQ(format::number(1e21), "1000000000000000000000");
    EXPECT_EQ(format::number(-1.5e-7), "-0.00000015");
}

} // namespace
