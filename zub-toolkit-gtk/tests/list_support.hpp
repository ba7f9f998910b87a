#pragma once

// A list driver of the tests' own behind a native list: each bound cell
// gets one label showing its row's title, as the engine would build it.

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zub_spec/list_source.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk::testing {

struct FakeRows {
    Gtk* gtk = nullptr;
    std::vector<std::string> titles;
    std::set<std::size_t> headers;
    double height = 30;
    std::map<std::size_t, double> heights; // rows measured otherwise
    std::map<const void*, zub_spec::Handle> labels; // by cell handle
    std::map<const void*, std::size_t> shown; // cell → row it shows
    std::vector<std::pair<std::size_t, std::size_t>> commits;
    std::function<std::int64_t(std::size_t, std::size_t)> target;
    int binds = 0;
    int recycles = 0;
    int releases = 0;

    std::uint64_t key(std::size_t row) const { return std::hash<std::string> {}(titles[row]); }

    zub_spec::ListSource source(bool reorder = false)
    {
        zub_spec::ListSource s;
        s.row_count = [this] { return titles.size(); };
        s.row_key = [this](std::size_t row) -> std::uint64_t { return row < titles.size() ? key(row) : row; };
        s.bind = [this](std::size_t row, const zub_spec::Handle& cell) {
            ++binds;
            auto& label = labels[cell.get()];
            if (!label) {
                label = gtk->adopt(gtk_label_new(""));
                gtk->insert(cell, label, 0);
                gtk->set_frame(label, { 8, 0, 300, height }, nullptr);
            }
            gtk_label_set_text(GTK_LABEL(widget(label)), row < titles.size() ? titles[row].c_str() : "");
            shown[cell.get()] = row;
        };
        s.bind_pinned = s.bind;
        s.recycle = [this](const zub_spec::Handle& cell) {
            ++recycles;
            shown.erase(cell.get());
        };
        s.release = [this](const zub_spec::Handle& cell) {
            ++releases;
            shown.erase(cell.get());
            labels.erase(cell.get());
        };
        s.layout_width = [](const zub_spec::Handle&, double) {};
        s.cell_height = [this](const zub_spec::Handle& cell) {
            auto row = shown.find(cell.get());
            auto other = row == shown.end() ? heights.end() : heights.find(row->second);
            return other == heights.end() ? height : other->second;
        };
        s.is_header = [this](std::size_t row) { return headers.contains(row); };
        if (reorder) {
            s.reorder_target = [this](std::size_t from, std::size_t to) -> std::int64_t {
                return target ? target(from, to) : static_cast<std::int64_t>(to);
            };
            s.reorder_commit = [this](std::size_t from, std::size_t to) { commits.emplace_back(from, to); };
        }
        return s;
    }
};

// The text a cell widget shows (its first label), empty without one.
inline std::string cell_text(GtkWidget* cell)
{
    GtkWidget* label = cell ? find_widget(cell, GTK_TYPE_LABEL) : nullptr;
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

} // namespace zub_toolkit_gtk::testing
