#include <zub_fonts/fonts.hpp>

#include <algorithm>
#include <system_error>

#include <zub_base/env.hpp>
#include <zub_base/process_info.hpp>
#include <zub_base/utf8.hpp>

#include "font_dir.hpp"

namespace zub_fonts {

namespace fs = std::filesystem;

namespace detail {

namespace {

bool is_existing_directory(const fs::path& path)
{
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

} // namespace

std::optional<fs::path> font_dir_from(const std::optional<std::string>& font_root,
                                      const std::optional<fs::path>& exe_dir)
{
    // A root that is not a directory is ignored rather than an error.
    if (font_root && !font_root->empty() && is_existing_directory(*font_root))
        return fs::path(*font_root);
    if (!exe_dir)
        return std::nullopt;
    for (const char* candidate : { "../Resources/fonts", "Resources/fonts", "fonts" }) {
        fs::path dir = *exe_dir / candidate;
        if (is_existing_directory(dir))
            return dir;
    }
    return std::nullopt;
}

} // namespace detail

std::optional<fs::path> font_dir()
{
    return detail::font_dir_from(zub_base::env::get_unicode("ZUB_FONT_ROOT"), zub_base::executable_dir());
}

std::vector<fs::path> bundled_fonts()
{
    auto dir = font_dir();
    if (!dir)
        return {};
    return font_files_in(*dir);
}

namespace {

bool is_font_extension(const fs::path& path)
{
    std::string ext = path.extension().string();
    if (ext.size() != 4 || ext[0] != '.' || !zub_base::utf8::is_valid(ext))
        return false;
    std::string lower;
    for (char c : ext.substr(1))
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower == "ttf" || lower == "otf" || lower == "ttc";
}

} // namespace

std::vector<fs::path> font_files_in(const fs::path& dir)
{
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error)
        return files;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::path& path = it->path();
        if (!is_font_extension(path))
            continue;
        std::error_code status_error;
        // status() follows links, so a link to a regular file counts.
        if (fs::is_regular_file(fs::status(path, status_error)) && !status_error)
            files.push_back(path);
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

} // namespace zub_fonts
