#pragma once

// The pasteboard the backend installs for the clipboard operations: it
// reaches the system clipboard through GDK.

#include <gdk/gdk.h>

#include <memory>

#include <zub_base/unique_function.hpp>
#include <zub_part_clipboard/pasteboard.hpp>

namespace zub_toolkit_gtk {

class GdkPasteboard final : public zub_part_clipboard::Pasteboard {
public:
    using ChangeObserver = zub_base::UniqueFunction<void()>;
    // Main thread; `observer` runs on every change GDK reports.
    GdkPasteboard(GdkDisplay* display, ChangeObserver observer);
    ~GdkPasteboard() override;

    void clear() override;
    bool set_data(std::string_view type, zub_part_clipboard::SharedBytes data) override;
    std::optional<zub_part_clipboard::SharedBytes> data(std::string_view type) override;

    struct Shared;

private:
    std::shared_ptr<Shared> m;
};

} // namespace zub_toolkit_gtk
