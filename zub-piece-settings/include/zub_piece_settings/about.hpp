#pragma once

// What the application's About page shows: name, version and build, tagline,
// links, privacy address, copyright, icon, acknowledgements and licences.
// Texts are read once, with their current value, when a piece is built.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_pieces/sources/sources.hpp>

namespace zub_piece_settings {

using zub_core::build::AnyPiece;
using zub_pieces::sources::TextSource;

// Handed to a custom About page: the window it is built in, when it has one.
struct AboutContext {
    std::optional<zub_core::tree::RNode> window;
};

struct About;
using AboutPieceFn = zub_base::SharedFunction<std::optional<AnyPiece>(const AboutContext&, const About&)>;

struct About {
    std::vector<std::pair<TextSource, std::string>> links;
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> privacy;
    std::optional<TextSource> display;
    std::optional<TextSource> tagline;
    std::optional<TextSource> copyright;
    std::optional<std::string> icon;
    std::optional<TextSource> credits;
    std::optional<TextSource> licenses;
    std::optional<AboutPieceFn> custom;

    // The version and build of the application as it was built.
    static About from_manifest();

    template <class T>
    About link(T&& title, std::string address) &&
    {
        links.emplace_back(zub_pieces::sources::into_text(std::forward<T>(title)), std::move(address));
        return std::move(*this);
    }
    template <class T>
    About name(T&& text) &&
    {
        display = zub_pieces::sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    About with_tagline(T&& text) &&
    {
        tagline = zub_pieces::sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    About with_copyright(T&& text) &&
    {
        copyright = zub_pieces::sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    About with_credits(T&& text) &&
    {
        credits = zub_pieces::sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    About with_licenses(T&& text) &&
    {
        licenses = zub_pieces::sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    About with_privacy(std::string address) &&;
    About with_icon(std::string image) &&;
    About with_version(std::optional<std::string> text) &&;
    About with_build(std::optional<std::string> text) &&;
    About with_custom(AboutPieceFn piece) &&;

    // The display name, or "Velto".
    std::string display_name() const;
    std::optional<std::string> tagline_text() const;
    std::optional<std::string> copyright_text() const;
    std::optional<std::string> credits_text() const;
    std::optional<std::string> licenses_text() const;
    std::optional<AnyPiece> custom_piece(const AboutContext& context) const;
    // "Version 2.0.0 (244)" in the current locale; the launch options' version
    // stands in for a missing one; none without any version.
    std::optional<std::string> version_line() const;
};

} // namespace zub_piece_settings
