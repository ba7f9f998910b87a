#pragma once

// Typed clipboard content: an item is a list of representations, each a MIME
// type with its bytes, most preferred first. Content is validated before it
// is written, and a read never copies more than the size limit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_part_clipboard/pasteboard.hpp>

namespace zub_part_clipboard::content {

inline constexpr std::size_t MAX_REPRESENTATIONS = 32;
inline constexpr std::size_t MAX_TOTAL_BYTES = 64 * 1024 * 1024;

enum class Error { Unsupported, Unavailable, InvalidData, TooLarge };

// "clipboard: " and the member's name, for example "clipboard: TooLarge".
std::string_view error_text(Error error);

struct Representation {
    std::string mime_type;
    SharedBytes data; // shared, never copied, when a representation is copied

    Representation(std::string_view mime, Bytes bytes);
    Representation(std::string_view mime, SharedBytes bytes);

    std::size_t size() const { return data ? data->size() : 0; }
};

struct Content {
    std::vector<Representation> representations;

    // None when the content obeys the rules, else the first error met.
    std::optional<Error> validate() const;
};

// Shorter than 256 bytes, one "/" neither first nor last, and only ASCII
// letters, digits, "/" and ! # $ & + - . ^ _ (no blanks, no parameters).
bool valid_mime(std::string_view text);

// The pasteboard type a MIME type is stored under; MIME types the table
// does not name are used unchanged.
std::string_view pasteboard_type(std::string_view mime);

// An awaitable that is complete when it is made: the work has been done on
// the calling thread. `co_await` it in a task (its first poll is ready), or
// take the result straight away with get().
template <class T>
class [[nodiscard]] Ready {
public:
    explicit Ready(T value) : m_value(std::move(value)) {}

    zub_async::Poll<T> poll(zub_async::Context&) { return zub_async::Poll<T>(std::in_place, std::move(m_value)); }

    T get() && { return std::move(m_value); }

private:
    T m_value;
};

using ReadResult = zub_base::Result<std::optional<Representation>, Error>;
using WriteResult = zub_base::Result<std::vector<std::string>, Error>;

// The first listed type the clipboard holds, nothing when it holds none of
// them; InvalidData for an empty list or an invalid type (the clipboard is
// not touched), TooLarge when that type's data passes the size limit.
Ready<ReadResult> read(const std::vector<std::string>& types);

// Replaces everything on the clipboard with the content; answers the MIME
// types the pasteboard accepted, in the content's order, or Unavailable when
// it accepted none (the clipboard then stays cleared).
Ready<WriteResult> write(Content content);

} // namespace zub_part_clipboard::content
