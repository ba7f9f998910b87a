#pragma once

// The selector navigation: a set of destinations, one of them selected,
// shown as a sidebar beside the selected page, as a stacked list that pushes
// the page, or as tabs whose every page stays built. The presentation is
// decided from the toolkit's answers, the style and the window's size class;
// the native node, the sidebar rows and the pages then follow the selection,
// the destinations and the presentation.
//
// Everything below the typed builder works on key texts: the selection's key
// type only matters where the selection is read and written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/nav/items.hpp>
#include <zub_pieces/nav/route.hpp>
#include <zub_pieces/nav/search.hpp>
#include <zub_pieces/nav/sidebar_rules.hpp>
#include <zub_pieces/nav/sidebars.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_pieces/toolbar/toolbar.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/size_class.hpp>

namespace zub_pieces::nav {

using zub_core::build::BuildCx;
using zub_spec::SizeClass;
using zub_spec::Support;
using zub_spec::props::DocumentTabsConfig;
using zub_spec::props::NavPresentation;

enum class NavStyle : std::uint8_t { Adaptive, Tabbed, Sidebar };

// The fourth presentation: the sidebar shown and, as with tabs, every page built.
inline constexpr NavPresentation SIDEBAR_TABS = NavPresentation::Menu;

// Whether a presentation keeps every page built.
constexpr bool all_pages(NavPresentation p) { return p == NavPresentation::Tabs || p == SIDEBAR_TABS; }

// The toolkit's answers the decision reads.
struct NavAnswers {
    Support split = Support::Native;
    Support tabs = Support::Native;
    Support adaptive = Support::Native;
    Support represent = Support::Native;
    Support content_list = Support::Native;
};

struct PresentationChoice {
    // Written into the node's properties.
    NavPresentation node = NavPresentation::Split;
    // What the selector starts from; the node may report another later.
    NavPresentation selector = NavPresentation::Split;
    bool automatic = true;
    friend bool operator==(const PresentationChoice&, const PresentationChoice&) = default;
};

// An adaptive style falls back to the sidebar style without tabs.
NavStyle effective_style(NavStyle style, const NavAnswers& answers);
// The base presentation: `requested` none is automatic.
NavPresentation base_presentation(const NavAnswers& answers, NavStyle style, std::optional<NavPresentation> requested,
                                  std::optional<SizeClass> size_class);
PresentationChoice choose_presentation(const NavAnswers& answers, NavStyle style,
                                       std::optional<NavPresentation> requested, std::optional<SizeClass> size_class);

// The selection as key texts: the empty text is the none destination.
struct SelectionPort {
    zub_base::SharedFunction<std::string()> read;   // tracked
    zub_base::SharedFunction<std::string()> peek;   // untracked
    zub_base::SharedFunction<void(std::string_view)> write;
};

template <class K>
SelectionPort selection_port(zub_reactive::Signal<K> selection)
{
    return SelectionPort {
        [selection] { return Route<K>::key(selection.get()); },
        [selection] { return Route<K>::key(selection.get_untracked()); },
        [selection](std::string_view key) {
            if (auto route = Route<K>::from_key(key))
                selection.set(std::move(*route));
        },
    };
}

using DocumentHandler = zub_base::SharedFunction<void(const zub_spec::Event&)>;
using KeyPredicate = zub_base::SharedFunction<bool(std::string_view key)>;
using SidebarPiece = zub_base::UniqueFunction<AnyPiece()>;
using ContentListBuilder = zub_base::SharedFunction<AnyPiece()>;

// The options of a selector, its key type erased.
struct NavOptions {
    std::vector<ItemSource> items;
    DestinationBuilder destination;
    sources::TextSource title;
    std::vector<toolbar::ToolbarSource> toolbar;
    std::optional<DocumentTabsConfig> document_mode;
    DocumentHandler document_handler;
    std::optional<std::string> persist_key;
    ProgressSource progress;
    // How the sidebar's rows may be dragged; none: not at all.
    std::optional<SidebarDrag> drag;
    // With sections the sidebar is an outline of collapsible sections.
    std::optional<CollapsedSections> collapsed_sections;
    SectionCallback on_section_toggle;
    // The selector's own search field, hosted by its node or its window's toolbar.
    std::optional<SearchSpec> search;
    KeyPredicate keep_selection;
    // Where every page stays built: the destinations whose page is built only
    // once they are first shown, instead of at once; none: no destination.
    KeyPredicate built_when_shown;
    // Built above and below the sidebar's list.
    SidebarPiece sidebar_header;
    SidebarPiece sidebar_footer;
    // A list column between the sidebar and the page: the page is then the
    // detail of what is chosen in the list.
    ContentListBuilder content_list;
    double content_width = 300;
    // The destinations that show the content list; none: all of them.
    KeyPredicate content_list_for;
    // Titles the detail page of a content-list destination.
    std::optional<sources::TextSource> content_title;
    // Whether the detail is shown where list and detail replace each other.
    std::optional<zub_reactive::AnyBinding<bool>> detail_shown;
    bool routed = false;
    bool sidebar_toggle = true;
    NavStyle style = NavStyle::Sidebar;
    std::optional<NavPresentation> presentation;
};

// Builds the "zub.nav" node with its sidebar and pages below the context's
// parent; everything it installs belongs to the scope current now.
RNode build_selector(NavOptions options, SelectionPort selection, BuildCx& cx);

template <class K>
class Nav {
public:
    explicit Nav(zub_reactive::Signal<K> selection) : m_selection(selection) {}

    Nav items(NavItem item) &&
    {
        m_options.items.emplace_back(std::move(item));
        return std::move(*this);
    }
    Nav items(NavItems list) &&
    {
        m_options.items.emplace_back(std::move(list));
        return std::move(*this);
    }
    template <class T, class F>
    Nav item(std::string key, T&& title, F&& builder) &&
    {
        return std::move(*this).items(nav::item(std::move(key), std::forward<T>(title)).page(std::forward<F>(builder)));
    }
    // Builds the page of every key that has no page of its own.
    template <class F>
    Nav destination(F&& builder) &&
    {
        m_options.destination = DestinationBuilder([b = std::forward<F>(builder)](std::string_view key) mutable {
            std::optional<K> route = Route<K>::from_key(key);
            if (!route)
                return AnyPiece(zub_core::build::PieceFn([](BuildCx& cx) { return zub_core::build::build_absent(cx); }));
            return AnyPiece::make(b(*route));
        });
        return std::move(*this);
    }
    Nav document_mode(DocumentTabsConfig config, DocumentHandler handler) &&
    {
        m_options.document_mode = std::move(config);
        m_options.document_handler = std::move(handler);
        return std::move(*this);
    }
    template <class T>
    Nav title(T&& text) &&
    {
        m_options.title = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Nav toolbar(toolbar::ToolbarSource source) &&
    {
        m_options.toolbar.push_back(std::move(source));
        return std::move(*this);
    }
    Nav persist_key(std::string key) &&
    {
        m_options.persist_key = std::move(key);
        return std::move(*this);
    }
    Nav progress(ProgressSource source) &&
    {
        m_options.progress = std::move(source);
        return std::move(*this);
    }
    Nav drag(SidebarDrag rules) &&
    {
        m_options.drag = std::move(rules);
        return std::move(*this);
    }
    Nav sections(CollapsedSections collapsed) &&
    {
        m_options.collapsed_sections = std::move(collapsed);
        return std::move(*this);
    }
    Nav section_callback(SectionCallback callback) &&
    {
        m_options.on_section_toggle = std::move(callback);
        return std::move(*this);
    }
    Nav keep_selection(KeyPredicate keep) &&
    {
        m_options.keep_selection = std::move(keep);
        return std::move(*this);
    }
    Nav built_when_shown(KeyPredicate waits) &&
    {
        m_options.built_when_shown = std::move(waits);
        return std::move(*this);
    }
    template <class F>
    Nav sidebar_header(F&& builder) &&
    {
        m_options.sidebar_header = SidebarPiece([b = std::forward<F>(builder)]() mutable { return AnyPiece::make(b()); });
        return std::move(*this);
    }
    template <class F>
    Nav sidebar_footer(F&& builder) &&
    {
        m_options.sidebar_footer = SidebarPiece([b = std::forward<F>(builder)]() mutable { return AnyPiece::make(b()); });
        return std::move(*this);
    }
    template <class F>
    Nav content_list(F&& builder) &&
    {
        m_options.content_list = ContentListBuilder([b = std::forward<F>(builder)]() mutable { return AnyPiece::make(b()); });
        return std::move(*this);
    }
    Nav search(SearchSpec spec) &&
    {
        m_options.search = std::move(spec);
        return std::move(*this);
    }
    Nav content_width(double points) &&
    {
        m_options.content_width = points;
        return std::move(*this);
    }
    Nav content_list_for(KeyPredicate uses_list) &&
    {
        m_options.content_list_for = std::move(uses_list);
        return std::move(*this);
    }
    template <class T>
    Nav content_title(T&& text) &&
    {
        m_options.content_title = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Nav detail_shown(zub_reactive::AnyBinding<bool> shown) &&
    {
        m_options.detail_shown = std::move(shown);
        return std::move(*this);
    }
    Nav routed(bool on = true) &&
    {
        m_options.routed = on;
        return std::move(*this);
    }
    Nav sidebar_toggle(bool on) &&
    {
        m_options.sidebar_toggle = on;
        return std::move(*this);
    }
    Nav style(NavStyle style) &&
    {
        m_options.style = style;
        return std::move(*this);
    }
    Nav presentation(std::optional<NavPresentation> requested) &&
    {
        m_options.presentation = requested;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) && { return build_selector(std::move(m_options), selection_port(m_selection), cx); }

private:
    zub_reactive::Signal<K> m_selection;
    NavOptions m_options;
};

template <class K>
Nav<K> nav(zub_reactive::Signal<K> selection)
{
    return Nav<K>(selection);
}

} // namespace zub_pieces::nav
