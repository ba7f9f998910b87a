#pragma once

// Remembered window frames: "zub-windows.txt" in the configuration
// directory, one frame per line as six tab-separated fields (name, x, y,
// width, height, maximized flag). Lines that are no frame are kept on save.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

namespace zub_core::frames {

struct RememberedFrame {
    std::string name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool maximized = false;
    friend bool operator==(const RememberedFrame&, const RememberedFrame&) = default;
};

inline constexpr std::string_view FILE_NAME = "zub-windows.txt";

// The file, when there is a configuration directory.
std::optional<std::filesystem::path> file_path();

// The file's lines (a carriage return before each line feed dropped); none
// without a configuration directory or a readable UTF-8 file.
std::vector<std::string> read_all();
std::optional<RememberedFrame> parse(std::string_view line);
// The first frame with exactly that name.
std::optional<RememberedFrame> load(std::string_view name);

// The shortest plain decimal that reads back to the same value: 1280, 840.5, -12.
std::string format_number(double value);
std::string format_line(const RememberedFrame& frame);

// Replaces the frame's line, moving it to the end; other lines stay as they
// are. The file is replaced atomically. A name holding a tab or a line break,
// or a position or size that is not a finite number, is refused.
zub_base::Result<void, std::string> save(const RememberedFrame& frame);

} // namespace zub_core::frames
