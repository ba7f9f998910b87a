#include <zub_pieces/file_access/file_access.hpp>

#include <cstring>

#include <fmt/core.h>

#include <zub_base/utf8.hpp>

namespace zub_pieces::file_access {

std::string FileError::text() const
{
    switch (kind) {
    case Kind::Os:
        return std::strerror(os_error);
    case Kind::Unsupported:
        return message.value_or("unsupported");
    case Kind::InvalidInput:
        return message.value_or("invalid input parameter");
    case Kind::InvalidData:
        return message.value_or("invalid data");
    case Kind::Other:
        return message.value_or("other error");
    }
    return "other error";
}

zub_base::Result<std::vector<std::uint8_t>, FileError> bookmark(const std::optional<std::filesystem::path>& path, bool)
{
    if (!path || !path->is_absolute() || !zub_base::utf8::is_valid(path->native()))
        return zub_base::Err { FileError { FileError::Kind::InvalidInput, 0, std::nullopt } };
    return zub_base::Err {
        FileError { FileError::Kind::Unsupported, 0, std::string("security-scoped bookmarks are not available on this platform") }
    };
}

zub_base::Result<ResolvedBookmark, FileError> resolve(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > MAX_BOOKMARK_BYTES)
        return zub_base::Err { FileError { FileError::Kind::InvalidData, 0, std::nullopt } };
    return zub_base::Err {
        FileError { FileError::Kind::Unsupported, 0, std::string("security-scoped bookmarks are not available on this platform") }
    };
}

} // namespace zub_pieces::file_access
