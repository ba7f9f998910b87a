#pragma once

// A tab set shown as a tabbed document interface: a selector in document
// mode whose every page stays built once built (at once, or at its first
// showing for the tabs the application names), a strip of tabs to pick,
// close, reorder and open documents, and native window tabs where the
// toolkit has them and the application allows it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_pieces/tabs/window_tabs.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/transfer.hpp>

namespace zub_pieces::tabs {

inline constexpr std::string_view DOCUMENT_TAB_TYPE = "application/vnd.zub.document-tab";
inline constexpr double STRIP_HEIGHT = 44;

template <class K>
using ContentFn = zub_base::SharedFunction<AnyPiece(const K&)>;
template <class K>
using CloseFn = zub_base::SharedFunction<void(K)>;

// What an application's own strip receives.
template <class K>
struct TabActions {
    TabSet<K> tabs;
    std::uint64_t host = 0;
    zub_base::SharedFunction<void()> on_new;
    CloseFn<K> on_close;
};

// The element ids of a strip: the strip itself, and the title, close and
// new-tab buttons keyed by the strip id (and the tab id's text).
std::string document_strip_id(std::uint64_t host);
std::string document_tab_id(std::string_view strip, std::string_view tab);
std::string document_close_id(std::string_view strip, std::string_view tab);
std::string document_new_id(std::string_view strip);

// The drag payload of a tab: the host number, ":" and the tab id's text.
std::string document_tab_payload(std::uint64_t host, std::string_view tab);
// The text of the tab a payload names, when it comes from this host.
std::optional<std::string> dragged_tab(std::uint64_t host, const zub_spec::transfer::Drop& drop);
// Drops a dragged tab onto the tab `onto`; false when nothing moved.
template <class K>
bool drop_tab(TabSet<K> tabs, std::uint64_t host, const std::type_identity_t<K>& onto,
              const zub_spec::transfer::Drop& drop);

// The "zub:tab-move" target: finite and not negative, truncated, saturating.
std::optional<std::size_t> tab_move_index(double number);

// The next host number of the process (1 for the first document tabs).
std::uint64_t take_document_host();

template <class K>
class DocumentTabs {
public:
    DocumentTabs(TabSet<K> tabs, sources::TextSource new_label, sources::TextSource close_label, TitleFn<K> title,
                 ContentFn<K> content)
        : m_tabs(tabs),
          m_new_label(std::move(new_label)),
          m_close_label(std::move(close_label)),
          m_title(std::move(title)),
          m_content(std::move(content))
    {
    }

    DocumentTabs strip_id(std::string id) &&
    {
        m_strip_id = std::move(id);
        return std::move(*this);
    }
    DocumentTabs native(NativePredicate predicate) &&
    {
        m_native = std::move(predicate);
        return std::move(*this);
    }
    DocumentTabs on_new(zub_base::SharedFunction<void()> f) &&
    {
        m_on_new = std::move(f);
        return std::move(*this);
    }
    DocumentTabs on_close(CloseFn<K> f) &&
    {
        m_on_close = std::move(f);
        return std::move(*this);
    }
    DocumentTabs chrome(zub_base::SharedFunction<AnyPiece(TabActions<K>)> f) &&
    {
        m_chrome = std::move(f);
        return std::move(*this);
    }
    DocumentTabs layout(zub_base::UniqueFunction<AnyPiece(AnyPiece strip, AnyPiece content)> f) &&
    {
        m_layout = std::move(f);
        return std::move(*this);
    }
    // The tabs whose content is built only when they are first shown: a set
    // of many tabs then costs no more at the start than the ones on screen.
    DocumentTabs built_when_shown(zub_base::SharedFunction<bool(const K& id)> waits) &&
    {
        m_built_when_shown = std::move(waits);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    TabSet<K> m_tabs;
    sources::TextSource m_new_label;
    sources::TextSource m_close_label;
    TitleFn<K> m_title;
    ContentFn<K> m_content;
    std::optional<std::string> m_strip_id;
    NativePredicate m_native = NativePredicate([] { return true; });
    zub_base::SharedFunction<void()> m_on_new;
    CloseFn<K> m_on_close;
    zub_base::SharedFunction<AnyPiece(TabActions<K>)> m_chrome;
    std::optional<zub_base::UniqueFunction<AnyPiece(AnyPiece, AnyPiece)>> m_layout;
    zub_base::SharedFunction<bool(const K&)> m_built_when_shown;
    bool m_keep_host_hidden = false;
};

// Built for the tab id types of window_tabs.hpp.
extern template class DocumentTabs<std::string>;
extern template class DocumentTabs<std::uint64_t>;
extern template bool drop_tab(TabSet<std::string>, std::uint64_t, const std::string&, const zub_spec::transfer::Drop&);
extern template bool drop_tab(TabSet<std::uint64_t>, std::uint64_t, const std::uint64_t&,
                              const zub_spec::transfer::Drop&);

template <class K, class T, class U, class F, class C>
DocumentTabs<K> document_tabs(TabSet<K> tabs, T&& new_label, U&& close_label, F&& title, C&& content)
{
    return DocumentTabs<K>(
        tabs, sources::into_text(std::forward<T>(new_label)), sources::into_text(std::forward<U>(close_label)),
        TitleFn<K>(std::forward<F>(title)),
        ContentFn<K>([c = std::forward<C>(content)](const K& id) mutable { return AnyPiece::make(c(id)); }));
}

} // namespace zub_pieces::tabs
