#pragma once

// Native window tabs of document tabs: one native window per built tab, the
// windows of one document-tabs piece in one native tab group, kept in step
// with the tab set both ways. Tab contents are built once in the host window
// and moved, never rebuilt.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_pieces/nav/route.hpp>
#include <zub_pieces/tabs/tab_set.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::tabs {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;

using TextTabs = TabSet<std::string>;
using NativePredicate = zub_base::SharedFunction<bool()>;
template <class K>
using TitleFn = zub_base::SharedFunction<std::string(const K&)>;

// A tab id's text, as the selector's keys, drag payloads, window keys and
// element ids carry it; the key types are the routes of the selector.
template <class K>
std::string tab_text(const K& id)
{
    return nav::Route<K>::key(id);
}

// One tab content that has been built.
template <class K>
struct MountedTab {
    K id;
    zub_reactive::Scope scope;
    RNode content;
    RNode home_parent;
    RNode home_window;
    zub_core::toolbar::DocumentWindow document_window;
    std::optional<zub_core::windows::WindowHandle> window;
};

template <class K>
using MountedTabs = std::shared_ptr<std::vector<MountedTab<K>>>;

// The "zub.documents.{n}" group of a document-tabs host.
std::string window_tab_group(std::uint64_t host);

// Builds one tab's content in place and registers it in the mounted list.
template <class K>
class MountTab {
public:
    MountTab(K id, TabSet<K> tabs, NativePredicate native, AnyPiece content, MountedTabs<K> mounted,
             zub_reactive::Signal<std::uint64_t> revision)
        : m_id(std::move(id)),
          m_tabs(tabs),
          m_native(std::move(native)),
          m_content(std::move(content)),
          m_mounted(std::move(mounted)),
          m_revision(revision)
    {
    }
    RNode build(BuildCx& cx) &&;

private:
    K m_id;
    TabSet<K> m_tabs;
    NativePredicate m_native;
    AnyPiece m_content;
    MountedTabs<K> m_mounted;
    zub_reactive::Signal<std::uint64_t> m_revision;
};

// Moves an existing node under the build position.
class MoveTab {
public:
    explicit MoveTab(RNode node) : m_node(node) {}
    RNode build(BuildCx& cx) &&;

private:
    RNode m_node;
};

template <class K>
struct WindowTabsSetup {
    std::uint64_t host = 0;
    TabSet<K> tabs;
    TitleFn<K> title;
    NativePredicate native;
    zub_base::SharedFunction<void()> on_new;
    zub_base::SharedFunction<void(K)> on_close;
    bool keep_host_hidden = false;
    MountedTabs<K> mounted;
    zub_reactive::Signal<std::uint64_t> revision;
};

// Keeps the windows of the mounted tabs in step with the set, in the current scope.
template <class K>
void install_window_tabs(WindowTabsSetup<K> setup);

// The tab id types the machinery is built for: texts and numbers.
extern template class MountTab<std::string>;
extern template class MountTab<std::uint64_t>;
extern template void install_window_tabs(WindowTabsSetup<std::string>);
extern template void install_window_tabs(WindowTabsSetup<std::uint64_t>);

} // namespace zub_pieces::tabs
