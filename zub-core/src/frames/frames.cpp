#include <zub_core/frames/frames.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>
#include <zub_process/storage.hpp>

namespace zub_core::frames {

namespace {

constexpr std::string_view TARGET = "zub_core::frames";

std::optional<double> parse_number(std::string_view text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<std::string_view> split_tabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

} // namespace

std::optional<std::filesystem::path> file_path()
{
    auto dir = zub_process::storage::config_dir();
    if (!dir)
        return std::nullopt;
    return *dir / FILE_NAME;
}

std::vector<std::string> read_all()
{
    auto path = file_path();
    if (!path)
        return {};
    auto bytes = zub_base::read_file(*path);
    if (bytes.is_error() || !bytes.value() || !zub_base::utf8::is_valid(*bytes.value()))
        return {};
    std::string_view text = *bytes.value();
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<RememberedFrame> parse(std::string_view line)
{
    std::vector<std::string_view> fields = split_tabs(line);
    if (fields.size() < 6)
        return std::nullopt;
    std::array<double, 4> numbers {};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        auto value = parse_number(fields[i + 1]);
        if (!value)
            return std::nullopt;
        numbers[i] = *value;
    }
    if (!(numbers[2] > 0) || !(numbers[3] > 0))
        return std::nullopt;
    return RememberedFrame { std::string(fields[0]), numbers[0], numbers[1], numbers[2], numbers[3],
                             fields[5] == "1" };
}

std::optional<RememberedFrame> load(std::string_view name)
{
    for (const std::string& line : read_all()) {
        auto frame = parse(line);
        if (frame && frame->name == name)
            return frame;
    }
    return std::nullopt;
}

std::string format_number(double value)
{
    std::array<char, 512> buffer {};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (error != std::errc())
        return "0";
    std::string text(buffer.data(), end);
    if (text == "-0")
        text = "0";
    return text;
}

std::string format_line(const RememberedFrame& frame)
{
    std::string line = frame.name;
    for (double value : { frame.x, frame.y, frame.width, frame.height }) {
        line += '\t';
        line += format_number(value);
    }
    line += frame.maximized ? "\t1" : "\t0";
    return line;
}

zub_base::Result<void, std::string> save(const RememberedFrame& frame)
{
    // A tab or a line break in the name would split the line into other
    // fields or lines and corrupt the frames of other windows.
    if (frame.name.find_first_of("\t\r\n") != std::string::npos) {
        std::string error = "a window frame name may not hold a tab or a line break";
        ZUB_WARN(TARGET, "remembered window frame not saved: {}", error);
        return zub_base::Err(std::move(error));
    }
    for (double value : { frame.x, frame.y, frame.width, frame.height }) {
        if (!std::isfinite(value)) {
            std::string error = "a window frame must have a finite position and size";
            ZUB_WARN(TARGET, "remembered window frame not saved: {}", error);
            return zub_base::Err(std::move(error));
        }
    }
    auto path = file_path();
    if (!path)
        return {};
    std::string text;
    for (const std::string& line : read_all()) {
        auto old = parse(line);
        if (old && old->name == frame.name)
            continue;
        text += line;
        text += '\n';
    }
    text += format_line(frame);
    text += '\n';

    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec)
        return {};
    auto written = zub_base::write_file_atomically(*path, text);
    if (written.is_error()) {
        std::string error = written.error().message();
        ZUB_DEBUG(TARGET, "remembered window frame not saved: {}", error);
        return zub_base::Err(std::move(error));
    }
    return {};
}

} // namespace zub_core::frames
