#include <zub_pieces/tabs/document_tabs.hpp>

#include <cmath>
#include <limits>

#include <zub_base/saturate.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_pieces/containers/scroll.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::tabs {

namespace props = zub_spec::props;
namespace transfer = zub_spec::transfer;
using decorators::Decorated;
using decorators::GrowAxis;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

// ---- Identifiers, payloads and events

std::string document_strip_id(std::uint64_t host)
{
    return std::string(ZUB_ELEMENT_ID_KEYED("document_strip", host).text());
}

std::string document_tab_id(std::string_view strip, std::string_view tab)
{
    return std::string(ZUB_ELEMENT_ID_KEYED("document_tab", std::string(strip) + ":" + std::string(tab)).text());
}

std::string document_close_id(std::string_view strip, std::string_view tab)
{
    return std::string(ZUB_ELEMENT_ID_KEYED("document_close", std::string(strip) + ":" + std::string(tab)).text());
}

std::string document_new_id(std::string_view strip)
{
    return std::string(ZUB_ELEMENT_ID_KEYED("document_new", std::string(strip)).text());
}

std::string document_tab_payload(std::uint64_t host, std::string_view tab)
{
    return std::to_string(host) + ":" + std::string(tab);
}

namespace {

bool valid_utf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::optional<std::string> dragged_tab(std::uint64_t host, const transfer::Drop& drop)
{
    if (drop.offer.items.empty())
        return std::nullopt;
    std::optional<std::span<const std::uint8_t>> bytes = drop.offer.items.front().get(DOCUMENT_TAB_TYPE);
    if (!bytes || !valid_utf8(*bytes))
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Tabs of another document-tabs piece or window are not ours to move.
    const std::string prefix = std::to_string(host) + ":";
    if (text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return text.substr(prefix.size());
}

template <class K>
bool drop_tab(TabSet<K> tabs, std::uint64_t host, const std::type_identity_t<K>& onto, const transfer::Drop& drop)
{
    std::optional<std::string> text = dragged_tab(host, drop);
    if (!text)
        return false;
    std::optional<K> dragged = nav::Route<K>::from_key(*text);
    if (!dragged)
        return false;
    std::vector<K> ids = tabs.tabs.get_untracked();
    auto it = std::find(ids.begin(), ids.end(), onto);
    if (it == ids.end())
        return false;
    return tabs.move_to(*dragged, static_cast<std::size_t>(it - ids.begin()));
}

std::optional<std::size_t> tab_move_index(double number)
{
    // Negative zero counts as zero; everything else below zero is refused.
    if (!std::isfinite(number) || number < 0)
        return std::nullopt;
    return zub_base::saturating_cast<std::size_t>(std::trunc(number));
}

std::uint64_t take_document_host()
{
    static std::atomic<std::uint64_t> next_host { 1 };
    return next_host.fetch_add(1, std::memory_order_relaxed);
}

// ---- The pieces

namespace {

// Hosts the selector and tells a toolkit with native document tabs whether to show them.
class TabChromeHost {
public:
    TabChromeHost(AnyPiece content, NativePredicate use_native, bool native_window_tabs)
        : m_content(std::move(content)), m_use_native(std::move(use_native)), m_native_window_tabs(native_window_tabs)
    {
    }
    RNode build(BuildCx& cx) &&
    {
        RNode node = std::move(m_content).build(cx);
        zub_reactive::bind([use = m_use_native, windows = m_native_window_tabs] { return use() && !windows; },
                           [node](bool shown) {
                               with_tree([&](TreeOps& t) { t.patch(node, props::DocumentTabsPatch { shown }, false); });
                           });
        return node;
    }

private:
    AnyPiece m_content;
    NativePredicate m_use_native;
    bool m_native_window_tabs;
};

template <class K>
struct StripSetup {
    TabSet<K> tabs;
    std::uint64_t host = 0;
    std::string strip;
    std::string new_label;
    std::string close_label;
    TitleFn<K> title;
    zub_base::SharedFunction<void()> on_new;
    zub_base::SharedFunction<void(const K&)> close;
};

template <class K>
AnyPiece tab_row(const StripSetup<K>& s, const K& id)
{
    TabSet<K> tabs = s.tabs;
    TitleFn<K> title = s.title;
    auto selected = [tabs, id] { return tabs.selected_id() == std::optional<K>(id); };
    auto close = s.close;
    auto title_button
        = Decorated(leaves::button([title, id] { return title ? title(id) : nav::Route<K>::title(id); })
                        .selected(selected)
                        .action([tabs, id] { TabSet<K>(tabs).select(id); }))
              .id_of([strip = s.strip, id] {
                  return zub_core::element_id::ElementId::with_key(
                      ZUB_ELEMENT_ID_DECLARE("document_tab", zub_core::element_id::KEYED), strip + ":" + tab_text(id));
              })
              .a11y([selected](decorators::A11yBuilder a) {
                  return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::Tab)).selected(selected);
              });
    auto close_button = Decorated(leaves::button(s.close_label).icon(zub_spec::Symbol::Close).action([close, id] {
                            close(id);
                        })).id_of([strip = s.strip, id] {
        return zub_core::element_id::ElementId::with_key(
            ZUB_ELEMENT_ID_DECLARE("document_close", zub_core::element_id::KEYED), strip + ":" + tab_text(id));
    });
    std::vector<menus::MenuEntry> menu;
    menu.push_back(menus::menu_entry(s.close_label).action([close, id] { close(id); }));
    transfer::Target target;
    target.types = { std::string(DOCUMENT_TAB_TYPE) };
    target.propose = [](const transfer::Location& at) {
        return at.internal && at.has(DOCUMENT_TAB_TYPE) ? transfer::Operation::Move : transfer::Operation::None;
    };
    target.accept = [tabs, host = s.host, id](transfer::Drop drop) { return drop_tab(tabs, host, id, drop); };
    return AnyPiece(Decorated(containers::row(std::move(title_button), std::move(close_button))
                                  .spacing(2)
                                  .align(containers::CrossAlignment::Center))
                        .context_menu(std::move(menu))
                        .drag_source([host = s.host, id](zub_geometry::Point) {
                            transfer::Item item;
                            std::string payload = document_tab_payload(host, tab_text(id));
                            item.representations.push_back(transfer::Representation::make(
                                DOCUMENT_TAB_TYPE, transfer::Bytes(payload.begin(), payload.end())));
                            return std::optional<transfer::Offer>(transfer::Offer { { std::move(item) } });
                        })
                        .drop_target(std::move(target)));
}

template <class K>
AnyPiece default_strip(StripSetup<K> s)
{
    TabSet<K> tabs = s.tabs;
    auto rows = structure::each(structure::items([tabs] { return tabs.ids(); }, [](const K& id) { return id; }),
                                [s](structure::ItemSlot<K, K> slot) { return tab_row(s, slot.key.get_untracked()); });
    auto tab_list = Decorated(containers::row(std::move(rows)).spacing(4).align(containers::CrossAlignment::Center))
                        .id_of([strip = s.strip] {
                            return zub_core::element_id::ElementId::with_key(
                                ZUB_ELEMENT_ID_DECLARE("document_strip", zub_core::element_id::KEYED),
                                strip.substr(strip.find(':') + 1));
                        })
                        .a11y([](decorators::A11yBuilder a) { return std::move(a).role(zub_spec::Role::of(zub_spec::Role::Kind::TabList)); });
    auto strip_scroll = Decorated(containers::scroll(std::move(tab_list)).horizontal()).height(STRIP_HEIGHT).grow(GrowAxis::Both);
    auto new_button = structure::when(structure::When::Condition([on_new = s.on_new] { return static_cast<bool>(on_new); }),
                                      [s] {
                                          return Decorated(leaves::button(s.new_label).action([on_new = s.on_new] { on_new(); }))
                                              .id_of([strip = s.strip] {
                                                  return zub_core::element_id::ElementId::with_key(
                                                      ZUB_ELEMENT_ID_DECLARE("document_new", zub_core::element_id::KEYED), strip);
                                              });
                                      });
    return AnyPiece(containers::row(std::move(strip_scroll), std::move(new_button)).spacing(4).align(containers::CrossAlignment::Center));
}

} // namespace

template <class K>
RNode DocumentTabs<K>::build(BuildCx& cx) &&
{
    const std::uint64_t n = take_document_host();
    const std::string strip = m_strip_id.value_or(document_strip_id(n));
    const bool native_window_tabs = zub_core::windows::native_window_tabs();
    const bool native_document_tabs = with_tree([](TreeOps& t) { return t.native_document_tabs(); });
    NativePredicate use_native([native = m_native, either = native_window_tabs || native_document_tabs] {
        return either && native && native();
    });
    auto mounted = std::make_shared<std::vector<MountedTab<K>>>();
    auto revision = zub_reactive::Signal<std::uint64_t>::create(0);
    const std::string new_label = m_new_label.initial();
    const std::string close_label = m_close_label.initial();

    TabSet<K> tabs = m_tabs;
    CloseFn<K> on_close = m_on_close;
    zub_base::SharedFunction<void(const K&)> close([tabs, on_close](const K& id) {
        if (on_close)
            on_close(id);
        else
            TabSet<K>(tabs).close(id);
    });
    zub_base::SharedFunction<void()> on_new = m_on_new;
    nav::DocumentHandler events([tabs, on_new, close](const zub_spec::Event& event) {
        const auto* named = event.get_if<zub_spec::events::Custom>();
        if (!named)
            return;
        if (named->name == zub_spec::events::TAB_NEW) {
            if (on_new)
                on_new();
        } else if (named->name == zub_spec::events::TAB_MOVE) {
            std::optional<std::size_t> to = tab_move_index(named->number);
            std::optional<K> id = nav::Route<K>::from_key(named->text);
            if (to && id && tabs.contains(*id))
                TabSet<K>(tabs).move_to(*id, *to);
        } else if (named->name == zub_spec::events::TAB_CLOSE) {
            std::optional<K> id = nav::Route<K>::from_key(named->text);
            if (id && tabs.contains(*id))
                close(*id);
        }
    });

    TitleFn<K> title = m_title;
    ContentFn<K> content = m_content;
    NativePredicate mount_native = native_window_tabs ? use_native : NativePredicate([] { return false; });
    auto selector = nav::nav(tabs.selected)
                        .items(nav::nav_items([tabs, title] {
                            std::vector<nav::SelItem> list;
                            for (const K& id : tabs.ids()) {
                                nav::SelItem entry;
                                entry.key = tab_text(id);
                                entry.title = sources::TextSource::fixed(title ? title(id) : nav::Route<K>::title(id));
                                list.push_back(std::move(entry));
                            }
                            return list;
                        }))
                        .destination([tabs, content, mounted, revision, mount_native](const std::optional<K>& key) {
                            if (!key)
                                return AnyPiece(leaves::spacer());
                            return AnyPiece(MountTab<K>(*key, tabs, mount_native, content(*key), mounted, revision));
                        })
                        .style(nav::NavStyle::Tabbed)
                        .document_mode(props::DocumentTabsConfig { new_label, close_label, static_cast<bool>(on_new) },
                                       std::move(events));
    nav::KeyPredicate waits;
    if (m_built_when_shown)
        waits = [named = m_built_when_shown](std::string_view key) {
            std::optional<K> id = nav::Route<K>::from_key(key);
            return id && named(*id);
        };
    AnyPiece host(TabChromeHost(AnyPiece(std::move(selector).built_when_shown(std::move(waits))), use_native,
                                native_window_tabs));

    StripSetup<K> setup { tabs, n, strip, new_label, close_label, title, on_new, close };
    auto chrome = m_chrome;
    AnyPiece strip_piece(structure::when(structure::When::Condition([use_native] { return !use_native(); }),
                                         [setup, chrome, on_close] {
                                             if (chrome)
                                                 return chrome(
                                                     TabActions<K> { setup.tabs, setup.host, setup.on_new, on_close });
                                             return default_strip(setup);
                                         }));

    RNode node;
    if (m_layout) {
        AnyPiece arranged = (*m_layout)(std::move(strip_piece), std::move(host));
        node = std::move(arranged).build(cx);
    } else {
        node = cx.native("zub.container", props::ContainerProps {},
                         std::make_shared<zub_core::layout::StackLayout>(0.0, zub_core::layout::Across::Centre,
                                                                         zub_core::layout::Axis::Vertical),
                         zub_core::layout::Flex {}, false);
        BuildCx inner(node);
        static_cast<void>(std::move(strip_piece).build(inner));
        static_cast<void>(AnyPiece(Decorated(std::move(host)).grow(GrowAxis::Both)).build(inner));
    }

    if (native_window_tabs) {
        install_window_tabs(
            WindowTabsSetup<K> { n, tabs, title, use_native, on_new, on_close, m_keep_host_hidden, mounted, revision });
    }
    return node;
}

template class DocumentTabs<std::string>;
template class DocumentTabs<std::uint64_t>;
template bool drop_tab(TabSet<std::string>, std::uint64_t, const std::string&, const transfer::Drop&);
template bool drop_tab(TabSet<std::uint64_t>, std::uint64_t, const std::uint64_t&, const transfer::Drop&);

} // namespace zub_pieces::tabs
