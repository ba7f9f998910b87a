#pragma once

// A page shown over the content beneath it while a signal holds a key, as a
// full cover or a sheet. While it shows a page the cover owns a layer
// number, so that back navigation and routing reach the topmost cover first;
// it is also a navigation level of its own unless routing is turned off.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/nav/route.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;

struct CoverOptions {
    bool sheet = false;
    bool half_width = false;
    bool large = false;
    bool routable = true;
};

// The presented signal seen through key texts, so one build serves every key type.
struct CoverPort {
    zub_base::SharedFunction<std::optional<std::string>()> read; // tracked
    zub_base::SharedFunction<std::optional<std::string>()> peek;
    zub_base::SharedFunction<void()> dismiss;
    // False, and nothing written, when the text names no key.
    zub_base::SharedFunction<bool(std::string_view key)> open;
    // Builds the page of the key presented now.
    zub_base::SharedFunction<AnyPiece()> page;
    // Empty when the cover has no background function.
    zub_base::SharedFunction<zub_geometry::Color()> background;
};

RNode build_cover(CoverOptions options, CoverPort port, BuildCx& cx);

template <class K>
class Cover {
public:
    Cover(zub_reactive::Signal<std::optional<K>> presented, zub_base::SharedFunction<AnyPiece(const K&)> page)
        : m_presented(presented), m_page(std::move(page))
    {
    }

    // Replaces a background function set earlier.
    template <class F>
    Cover background(F&& color) &&
    {
        m_background = zub_base::SharedFunction<zub_geometry::Color(const K&)>(std::forward<F>(color));
        return std::move(*this);
    }
    Cover sheet(bool on = true) &&
    {
        m_options.sheet = on;
        return std::move(*this);
    }
    Cover half_width(bool on = true) &&
    {
        m_options.half_width = on;
        return std::move(*this);
    }
    Cover large(bool on = true) &&
    {
        m_options.large = on;
        return std::move(*this);
    }
    Cover routable(bool on = true) &&
    {
        m_options.routable = on;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        auto presented = m_presented;
        auto key_of = [](const std::optional<K>& value) -> std::optional<std::string> {
            if (!value)
                return std::nullopt;
            return Route<K>::key(*value);
        };
        CoverPort port;
        port.read = [presented, key_of] { return key_of(presented.get()); };
        port.peek = [presented, key_of] { return key_of(presented.get_untracked()); };
        port.dismiss = [presented] { presented.set(std::nullopt); };
        port.open = [presented](std::string_view text) {
            std::optional<K> key = Route<K>::from_key(text);
            if (!key)
                return false;
            presented.set(std::move(key));
            return true;
        };
        port.page = [presented, page = m_page] {
            std::optional<K> key = presented.get_untracked();
            return key ? page(*key) : AnyPiece(zub_core::build::PieceFn([](BuildCx& c) { return zub_core::build::build_absent(c); }));
        };
        if (m_background) {
            port.background = [presented, color = m_background] {
                std::optional<K> key = presented.get_untracked();
                return key ? color(*key) : zub_geometry::Color {};
            };
        }
        return build_cover(m_options, std::move(port), cx);
    }

private:
    zub_reactive::Signal<std::optional<K>> m_presented;
    zub_base::SharedFunction<AnyPiece(const K&)> m_page;
    zub_base::SharedFunction<zub_geometry::Color(const K&)> m_background;
    CoverOptions m_options;
};

template <class K, class F>
Cover<K> cover(zub_reactive::Signal<std::optional<K>> presented, F&& page)
{
    return Cover<K>(presented, zub_base::SharedFunction<AnyPiece(const K&)>(
                                   [p = std::forward<F>(page)](const K& key) mutable { return AnyPiece::make(p(key)); }));
}

} // namespace zub_pieces::nav
