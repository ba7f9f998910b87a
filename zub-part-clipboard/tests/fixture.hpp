#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <zub_part_clipboard/pasteboard.hpp>

// Every test starts from an empty in-process pasteboard of its own.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { zub_part_clipboard::install_pasteboard(board); }
    void TearDown() override { zub_part_clipboard::install_pasteboard(nullptr); }

    std::shared_ptr<zub_part_clipboard::MemoryPasteboard> board = std::make_shared<zub_part_clipboard::MemoryPasteboard>();
};

inline zub_part_clipboard::SharedBytes bytes_of(std::string_view text)
{
    return std::make_shared<const zub_part_clipboard::Bytes>(text.begin(), text.end());
}
