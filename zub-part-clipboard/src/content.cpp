#include <zub_part_clipboard/content.hpp>

#include <unordered_set>

#include <zub_base/ascii.hpp>

#include "locked.hpp"

namespace zub_part_clipboard::content {

std::string_view error_text(Error error)
{
    switch (error) {
    case Error::Unsupported: return "clipboard: Unsupported";
    case Error::Unavailable: return "clipboard: Unavailable";
    case Error::InvalidData: return "clipboard: InvalidData";
    case Error::TooLarge: return "clipboard: TooLarge";
    }
    return "clipboard: Unavailable";
}

Representation::Representation(std::string_view mime, Bytes bytes)
    : mime_type(mime)
    , data(std::make_shared<const Bytes>(std::move(bytes)))
{
}

Representation::Representation(std::string_view mime, SharedBytes bytes)
    : mime_type(mime)
    , data(bytes ? std::move(bytes) : std::make_shared<const Bytes>())
{
}

bool valid_mime(std::string_view text) { return zub_base::ascii::is_mime_type(text); }

std::string_view pasteboard_type(std::string_view mime)
{
    struct Entry {
        std::string_view mime;
        std::string_view type;
    };
    static constexpr Entry table[] = {
        { "text/plain", STRING_TYPE },
        { "image/png", "public.png" },
        { "image/jpeg", "public.jpeg" },
        { "image/tiff", "public.tiff" },
        { "image/gif", "com.compuserve.gif" },
        { "image/bmp", "com.microsoft.bmp" },
        { "image/svg+xml", "public.svg-image" },
        { "image/webp", "org.webmproject.webp" },
    };
    for (const auto& entry : table)
        if (entry.mime == mime)
            return entry.type;
    return mime;
}

std::optional<Error> Content::validate() const
{
    if (representations.empty() || representations.size() > MAX_REPRESENTATIONS)
        return Error::InvalidData;
    std::unordered_set<std::string_view> seen;
    std::size_t total = 0;
    for (const auto& representation : representations) {
        if (!valid_mime(representation.mime_type) || !seen.insert(representation.mime_type).second)
            return Error::InvalidData;
        total += representation.size();
        if (total > MAX_TOTAL_BYTES)
            return Error::TooLarge;
    }
    return std::nullopt;
}

Ready<ReadResult> read(const std::vector<std::string>& types)
{
    // Checked before the clipboard is touched.
    if (types.empty())
        return Ready<ReadResult>(zub_base::Err { Error::InvalidData });
    for (const auto& type : types)
        if (!valid_mime(type))
            return Ready<ReadResult>(zub_base::Err { Error::InvalidData });

    // The first of the types the pasteboard holds, read and decoded.
    ReadResult result = detail::with_pasteboard([&](Pasteboard& pasteboard) -> ReadResult {
        for (const auto& type : types) {
            auto data = pasteboard.data(pasteboard_type(type));
            if (!data)
                continue;
            if (*data && (*data)->size() > MAX_TOTAL_BYTES)
                return zub_base::Err { Error::TooLarge };
            // The buffer is immutable, so sharing it is as good as a copy.
            return std::optional<Representation>(Representation(type, std::move(*data)));
        }
        return std::optional<Representation> {};
    });
    return Ready<ReadResult>(std::move(result));
}

Ready<WriteResult> write(Content content)
{
    // Content that breaks its own rules is refused before the pasteboard is touched.
    if (auto error = content.validate())
        return Ready<WriteResult>(zub_base::Err { *error });

    // The pasteboard is cleared and takes each representation it can.
    std::vector<std::string> accepted;
    detail::with_pasteboard([&](Pasteboard& pasteboard) {
        pasteboard.clear();
        for (auto& representation : content.representations)
            if (pasteboard.set_data(pasteboard_type(representation.mime_type), representation.data))
                accepted.push_back(std::move(representation.mime_type));
    });

    // Nothing taken counts as a failure, not as an empty success.
    if (accepted.empty())
        return Ready<WriteResult>(zub_base::Err { Error::Unavailable });
    return Ready<WriteResult>(std::move(accepted));
}

} // namespace zub_part_clipboard::content
