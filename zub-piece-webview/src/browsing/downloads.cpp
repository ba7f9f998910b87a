#include <zub_piece_webview/downloads.hpp>

#include <map>
#include <system_error>

#include <fmt/core.h>
#include <sys/stat.h>

#include <zub_base/env.hpp>
#include <zub_base/utf8.hpp>
#include <zub_core/tree/a11y.hpp>
#include <zub_core/tree/access.hpp>

namespace zub_piece_webview::browsing {

namespace {

struct DownloadTables {
    std::map<std::uint64_t, DownloadHandler> handlers;
    DownloadCanceller canceller;
};

DownloadTables& downloads()
{
    thread_local DownloadTables tables;
    return tables;
}

bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool removed_char(char32_t c)
{
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
        return true;
    default:
        return false;
    }
}

// The longest file name Linux file systems take is 255 bytes, and the engine
// writes a download under its name with ".wkdownload" added until it is done.
constexpr std::size_t NAME_MAX_BYTES = 255 - std::string_view(".wkdownload").size();
// Longer text after the last dot is part of the name, not its type.
constexpr std::size_t EXTENSION_MAX_BYTES = 32;

// The stem and extension ("archive.tar" and ".gz"); a leading dot starts no extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > EXTENSION_MAX_BYTES)
        return { name, {} };
    return { name.substr(0, dot), name.substr(dot) };
}

// The stem cut at a character boundary so that stem and tail fit in a name.
std::string_view fit_stem(std::string_view stem, std::size_t tail)
{
    std::size_t room = tail < NAME_MAX_BYTES ? NAME_MAX_BYTES - tail : 0;
    if (stem.size() <= room)
        return stem;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return stem.substr(0, cut);
}

} // namespace

void DownloadResponder::save_to(std::string path, DownloadHandler handler) &&
{
    // Routed before the answer goes out, so no event arrives unrouted.
    downloads().handlers.insert_or_assign(m_reply.id(), std::move(handler));
    Answer a;
    a.ok = true;
    a.paths.push_back(std::move(path));
    m_reply.answer(std::move(a));
}

void DownloadResponder::save_to_downloads(std::string_view suggested_name, DownloadHandler handler) &&
{
    std::string name = sanitize_file_name(suggested_name, "download");
    if (auto folder = downloads_dir()) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        if (!ec && std::filesystem::is_directory(*folder, ec)) {
            std::move(*this).save_to(unused_path(*folder, name).string(), std::move(handler));
            return;
        }
    }
    if (handler)
        handler(DownloadEvent { DownloadEvent::Failed { "no Downloads folder" } });
    m_reply.answer(Answer::declined());
}

void DownloadResponder::cancel() && { m_reply.answer(Answer::declined()); }

void download_event(std::uint64_t id, const DownloadEvent& event)
{
    auto& handlers = downloads().handlers;
    auto it = handlers.find(id);
    if (it == handlers.end())
        return;
    DownloadHandler handler = it->second;
    if (!std::holds_alternative<DownloadEvent::Progress>(event.value))
        handlers.erase(it);
    if (handler)
        handler(event);
}

void cancel_download(std::uint64_t id)
{
    auto& tables = downloads();
    if (!tables.handlers.contains(id) || !tables.canceller)
        return;
    tables.canceller(id);
}

bool download_routed(std::uint64_t id) { return downloads().handlers.contains(id); }

void install_download_canceller(DownloadCanceller canceller) { downloads().canceller = std::move(canceller); }

// An empty HOME is no home folder: never the relative path "Downloads",
// which would land files wherever the process happens to run.
std::optional<std::filesystem::path> downloads_dir()
{
    auto home = zub_base::env::get("HOME");
    if (!home || home->empty())
        return std::nullopt;
    return std::filesystem::path(*home) / "Downloads";
}

std::string sanitize_file_name(std::string_view name, std::string_view fallback)
{
    // The last path component.
    if (auto sep = name.find_last_of("/\\"); sep != std::string_view::npos)
        name.remove_prefix(sep + 1);
    std::u32string chars;
    std::size_t pos = 0;
    while (pos < name.size()) {
        auto cp = zub_base::utf8::decode(name, pos);
        chars.push_back(cp ? *cp : U'\uFFFD');
    }
    // White space at both ends.
    std::size_t begin = 0, end = chars.size();
    while (begin < end && is_unicode_space(chars[begin]))
        ++begin;
    while (end > begin && is_unicode_space(chars[end - 1]))
        --end;
    // Control and reserved characters.
    std::u32string kept;
    for (std::size_t i = begin; i < end; ++i)
        if (!removed_char(chars[i]))
            kept.push_back(chars[i]);
    // Dots and blanks at both ends.
    std::size_t b = 0, e = kept.size();
    while (b < e && (kept[b] == '.' || kept[b] == ' '))
        ++b;
    while (e > b && (kept[e - 1] == '.' || kept[e - 1] == ' '))
        --e;
    if (b == e)
        return std::string(fallback);
    std::string out;
    for (std::size_t i = b; i < e; ++i)
        zub_base::utf8::append(out, kept[i]);
    if (out.size() <= NAME_MAX_BYTES)
        return out;
    // Too long to create: shortened, keeping what tells the file's type.
    auto [stem, extension] = split_extension(out);
    std::string_view kept_stem = fit_stem(stem, extension.size());
    while (!kept_stem.empty() && (kept_stem.back() == ' ' || kept_stem.back() == '.'))
        kept_stem.remove_suffix(1);
    if (kept_stem.empty())
        return std::string(fallback) + std::string(extension);
    return std::string(kept_stem) + std::string(extension);
}

std::filesystem::path unused_path(const std::filesystem::path& folder, std::string_view name)
{
    // Anything under the name takes it, a link that leads nowhere too: the
    // engine would write through it, and delete it when that fails.
    auto exists = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0;
    };
    std::filesystem::path candidate = folder / std::string(name);
    if (!exists(candidate))
        return candidate;
    auto [stem, extension] = split_extension(name);
    for (std::uint64_t n = 2;; ++n) {
        std::string tail = " (" + std::to_string(n) + ")" + std::string(extension);
        candidate = folder / (std::string(fit_stem(stem, tail.size())) + tail);
        if (!exists(candidate))
            return candidate;
    }
}

bool open_download(std::string_view path, OpenDone done)
{
    std::filesystem::path p { std::string(path) };
    if (!p.is_absolute())
        return false;
    // Every byte but unreserved ones and "/" encoded, so that "%" and "#" in a name survive.
    std::string url = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.'
            || c == '_' || c == '~')
            url += static_cast<char>(c);
        else
            url += fmt::format("%{:02X}", c);
    }
    // The system would open nothing and say nothing for a file no application takes.
    if (zub_core::tree::application_handlers(url).empty()) {
        if (done)
            done(zub_base::Err(
                zub_spec::ApplicationError { zub_spec::ApplicationError::Kind::NotFound, std::string(path) }));
        return true;
    }
    zub_core::tree::open_url(url);
    if (done)
        done(zub_base::Result<void, zub_spec::ApplicationError> {});
    return true;
}

void remove_download(std::string_view path)
{
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path { std::string(path) }, ignored);
}

} // namespace zub_piece_webview::browsing
