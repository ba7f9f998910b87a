#include <zub_spec/present.hpp>

#include <zub_base/files.hpp>

#include <system_error>

#include <fmt/format.h>

#include "detail.hpp"

namespace zub_spec::present {

namespace {
using detail::Overload;

std::string join_filters(const std::vector<FileFilter>& filters)
{
    std::string out;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (i > 0)
            out += UNIT_SEPARATOR;
        out += filters[i].name;
        out += '|';
        out += fmt::format("{}", fmt::join(filters[i].extensions, ","));
    }
    return out;
}
} // namespace

std::string PresentSpec::roles_joined() const
{
    return std::visit(Overload {
                          [](const Alert& a) {
                              std::string out;
                              for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                                  if (i > 0)
                                      out += ',';
                                  out += std::to_string(static_cast<int>(a.buttons[i].role));
                              }
                              return out;
                          },
                          [](const Prompt&) { return std::string("0,1"); },
                          [](const auto&) { return std::string(); },
                      },
                      value);
}

std::string PresentSpec::buttons_joined() const
{
    return std::visit(Overload {
                          [](const Alert& a) {
                              std::string out;
                              for (std::size_t i = 0; i < a.buttons.size(); ++i) {
                                  if (i > 0)
                                      out += UNIT_SEPARATOR;
                                  out += a.buttons[i].title;
                              }
                              return out;
                          },
                          [](const Prompt& p) { return p.ok + UNIT_SEPARATOR + p.cancel; },
                          [](const auto&) { return std::string(); },
                      },
                      value);
}

std::string PresentSpec::filters_joined() const
{
    return std::visit(Overload {
                          [](const OpenFile& f) { return join_filters(f.filters); },
                          [](const SaveFile& f) { return join_filters(f.filters); },
                          [](const auto&) { return std::string(); },
                      },
                      value);
}

PresentResult PresentResult::decode(std::uint32_t code, std::uint64_t value, std::string_view text)
{
    switch (code) {
    case 1:
        return { Button { static_cast<std::size_t>(value) } };
    case 2:
        return { Text { std::string(text) } };
    case 3: {
        Files files;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(UNIT_SEPARATOR, start);
            if (end == std::string_view::npos)
                end = text.size();
            if (end > start)
                files.paths.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        return { std::move(files) };
    }
    default:
        return cancelled();
    }
}

namespace {
thread_local std::optional<std::filesystem::path> temp_override;
}

std::filesystem::path app_temp_dir()
{
    if (temp_override)
        return *temp_override;
    // Never a shared directory: a staged file there could be read or replaced
    // by anyone. Without a private directory the empty path makes writes fail.
    auto dir = zub_base::private_temp_dir();
    return dir ? *dir : std::filesystem::path();
}

void set_app_temp_dir_override(std::optional<std::filesystem::path> dir) { temp_override = std::move(dir); }

} // namespace zub_spec::present
