// Memory sizes as limits are written: numbers with decimal and binary units.

#include <gtest/gtest.h>

#include <zub_script_protocol/memory.hpp>

using zub_script_protocol::memory::parse;

namespace {

TEST(MemorySize, AcceptedFormsAndRefusals)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        { "500MB", 500000000 },
        { "1G", 1000000000 },
        { "512MiB", 536870912 },
        { "1.5KB", 1500 },
        { "0.5KiB", 512 },
        { " 2 gb ", 2000000000 },
        { "42", 42 },
        { "42b", 42 },
        { "1TiB", 1099511627776 },
        { "18446744073709551615", 18446744073709551615u },
        { "18446744073709551616", std::nullopt },
        { "1.5", std::nullopt },
        { "1.0001KB", std::nullopt },
        { "1.5XB", std::nullopt },
        { "-1", std::nullopt },
        { "20000000TiB", std::nullopt },
        { "1.", std::nullopt },
        { ".5", std::nullopt },
        { "1.2.3", std::nullopt },
        { "", std::nullopt },
        { "MB", std::nullopt },
        { "99999999999999999999999999999999999999999999", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.bytes);
    }
}

} // namespace
