#include <gtest/gtest.h>

#include <zub_bridge/error.hpp>

using zub_bridge::Error;

TEST(BridgeError, EachCasePrintsItsSentence)
{
    EXPECT_EQ(Error::unsupported().to_string(), "unsupported on this platform");
    EXPECT_EQ(Error::message("no window").to_string(), "no window");
    EXPECT_EQ(Error::invalid_utf8().to_string(), "invalid UTF-8 across the bridge");
    EXPECT_EQ(Error::runtime_unavailable().to_string(), "platform runtime unavailable");
    EXPECT_NE(Error::message("a"), Error::message("b"));
}
