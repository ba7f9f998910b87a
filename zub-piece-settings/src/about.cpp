#include <zub_piece_settings/about.hpp>

#include <zub_core/windows/windows.hpp>
#include <zub_localization_ui/localized_text.hpp>

namespace zub_piece_settings {

namespace {

std::optional<std::string> text_of(const std::optional<TextSource>& text)
{
    if (!text)
        return std::nullopt;
    return text->initial();
}

} // namespace

About About::from_manifest()
{
    About about;
    about.version = ZUB_APP_VERSION;
    about.build = ZUB_APP_BUILD;
    return about;
}

About About::with_privacy(std::string address) &&
{
    privacy = std::move(address);
    return std::move(*this);
}

About About::with_icon(std::string image) &&
{
    icon = std::move(image);
    return std::move(*this);
}

About About::with_version(std::optional<std::string> text) &&
{
    version = std::move(text);
    return std::move(*this);
}

About About::with_build(std::optional<std::string> text) &&
{
    build = std::move(text);
    return std::move(*this);
}

About About::with_custom(AboutPieceFn piece) &&
{
    custom = std::move(piece);
    return std::move(*this);
}

std::string About::display_name() const { return display ? display->initial() : std::string("Velto"); }
std::optional<std::string> About::tagline_text() const { return text_of(tagline); }
std::optional<std::string> About::copyright_text() const { return text_of(copyright); }
std::optional<std::string> About::credits_text() const { return text_of(credits); }
std::optional<std::string> About::licenses_text() const { return text_of(licenses); }

std::optional<AnyPiece> About::custom_piece(const AboutContext& context) const
{
    if (!custom)
        return std::nullopt;
    return (*custom)(context, *this);
}

std::optional<std::string> About::version_line() const
{
    // The version given, else the launch options'.
    std::optional<std::string> shown = version;
    if (!shown)
        if (std::optional<zub_spec::WindowOptions> launch = zub_core::windows::launch_options())
            shown = launch->version;
    if (!shown)
        return std::nullopt;
    // Formatted.
    std::string line = zub_localization_ui::tr("zub_about_version").arg("version", *shown).format();
    // With the build, where given.
    if (build && !build->empty())
        line += " (" + *build + ")";
    return line;
}

} // namespace zub_piece_settings
