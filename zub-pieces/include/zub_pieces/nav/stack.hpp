#pragma once

// The push-and-pop navigation: a path of routes over a root page. Writing
// the path pushes, pops or jumps; the stack releases the pages that no longer
// match from the top down and builds the missing ones in order. A stack built
// inside a host that takes nested levels pushes into that host's node.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/nav/route.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::nav {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;

// The path as key texts.
struct PathPort {
    zub_base::SharedFunction<std::vector<std::string>()> read; // tracked
    zub_base::SharedFunction<std::vector<std::string>()> peek;
    // False, and nothing written, when a key names no route.
    zub_base::SharedFunction<bool(const std::vector<std::string>&)> write;
    zub_base::SharedFunction<std::string(std::string_view key)> title;
};

template <class K>
PathPort path_port(zub_reactive::Signal<std::vector<K>> path)
{
    auto keys = [](const std::vector<K>& routes) {
        std::vector<std::string> out;
        out.reserve(routes.size());
        for (const K& route : routes)
            out.push_back(Route<K>::key(route));
        return out;
    };
    return PathPort {
        [path, keys] { return keys(path.get()); },
        [path, keys] { return keys(path.get_untracked()); },
        [path](const std::vector<std::string>& texts) {
            std::vector<K> routes;
            for (const std::string& text : texts) {
                std::optional<K> route = Route<K>::from_key(text);
                if (!route)
                    return false;
                routes.push_back(std::move(*route));
            }
            path.set(std::move(routes));
            return true;
        },
        [](std::string_view key) {
            std::optional<K> route = Route<K>::from_key(key);
            return route ? Route<K>::title(*route) : std::string(key);
        },
    };
}

using BackInterceptor = zub_base::SharedFunction<bool(zub_base::SharedFunction<void()> pop)>;

struct StackOptions {
    std::vector<toolbar::ToolbarSource> toolbar;
    sources::TextSource title;
    std::optional<std::string> persist_key;
    AnyPiece root;
    zub_base::SharedFunction<AnyPiece(std::string_view key)> destination;
    BackInterceptor back_interceptor;
};

RNode build_stack(StackOptions options, PathPort path, BuildCx& cx);

template <class K>
class NavStack {
public:
    NavStack(zub_reactive::Signal<std::vector<K>> path, AnyPiece root) : m_path(path) { m_options.root = std::move(root); }

    template <class T>
    NavStack title(T&& text) &&
    {
        m_options.title = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    NavStack toolbar(toolbar::ToolbarSource source) &&
    {
        m_options.toolbar.push_back(std::move(source));
        return std::move(*this);
    }
    template <class F>
    NavStack destination(F&& builder) &&
    {
        m_options.destination = [b = std::forward<F>(builder)](std::string_view key) mutable {
            std::optional<K> route = Route<K>::from_key(key);
            if (!route)
                return AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); }));
            return AnyPiece::make(b(*route));
        };
        return std::move(*this);
    }
    NavStack persist_key(std::string key) &&
    {
        m_options.persist_key = std::move(key);
        return std::move(*this);
    }
    NavStack back_interceptor(BackInterceptor interceptor) &&
    {
        m_options.back_interceptor = std::move(interceptor);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) && { return build_stack(std::move(m_options), path_port(m_path), cx); }

private:
    zub_reactive::Signal<std::vector<K>> m_path;
    StackOptions m_options { {}, {}, {}, AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); })), {}, {} };
};

template <class K, class R>
NavStack<K> nav_stack(zub_reactive::Signal<std::vector<K>> path, R&& root)
{
    return NavStack<K>(path, AnyPiece::make(std::forward<R>(root)));
}

} // namespace zub_pieces::nav
