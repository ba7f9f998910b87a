#pragma once

// What the clipboard operations talk to: one general pasteboard that holds
// data by pasteboard type. The process starts with an in-process pasteboard;
// a toolkit backend installs one that reaches the system clipboard. Every
// call into the installed pasteboard is made under the clipboard's
// process-wide lock, so an implementation sees one call at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub_part_clipboard {

using Bytes = std::vector<std::uint8_t>;
// Immutable and atomically reference-counted, so it may cross threads unchanged.
using SharedBytes = std::shared_ptr<const Bytes>;

// The pasteboard type of plain text.
inline constexpr std::string_view STRING_TYPE = "public.utf8-plain-text";

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Removes every item of every type.
    virtual void clear() = 0;
    // Answers whether the pasteboard accepted the data.
    virtual bool set_data(std::string_view type, SharedBytes data) = 0;
    // The data of that type, or none.
    virtual std::optional<SharedBytes> data(std::string_view type) = 0;
};

// Holds the data in this process only; nothing reaches other programs.
class MemoryPasteboard final : public Pasteboard {
public:
    void clear() override;
    bool set_data(std::string_view type, SharedBytes data) override;
    std::optional<SharedBytes> data(std::string_view type) override;

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, SharedBytes>> m_items;
};

// Installs the pasteboard every operation uses from now on and answers the
// previous one; none puts back the built-in in-process pasteboard.
std::shared_ptr<Pasteboard> install_pasteboard(std::shared_ptr<Pasteboard> pasteboard);

} // namespace zub_part_clipboard
