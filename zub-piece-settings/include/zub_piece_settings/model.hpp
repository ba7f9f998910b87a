#pragma once

// The settings description an application hands to `Preferences::install`:
// groups (one page each) of sections of rows, providers that contribute more
// groups, and an About record. All are plain values built by chained calls
// that consume and return them; installation resolves and orders the groups
// and keeps them for the thread. Visibility: a group or row with a predicate
// is shown only while it answers true.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_piece_settings/about.hpp>
#include <zub_piece_settings/row_kind.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/resource.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_piece_settings {

using zub_core::element_id::ElementId;
using Predicate = zub_base::SharedFunction<bool()>;

struct Prefs;

// A label that is a text source already; it converts into a text unchanged.
struct ResolvedMark {};
struct Resolved {
    TextSource text;
    ResolvedMark mark {};
};

// Anything that converts into a text, a resolved label as it is.
template <class T>
TextSource into_text(T&& text)
{
    if constexpr (std::same_as<std::remove_cvref_t<T>, Resolved>)
        return std::forward<T>(text).text;
    else
        return zub_pieces::sources::into_text(std::forward<T>(text));
}

// The icon of a group: none, a built-in symbol or a named image.
struct GroupIcon {
    std::variant<std::monostate, zub_spec::Symbol, zub_spec::resource::ImageName> value;

    GroupIcon() = default;
    GroupIcon(zub_spec::Symbol symbol) : value(symbol) {}
    GroupIcon(zub_spec::resource::ImageName image) : value(std::move(image)) {}
    // A vector resource keeps its name.
    GroupIcon(const zub_spec::resource::VectorName& vector) : value(zub_spec::resource::ImageName::from(vector)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(value); }
    friend bool operator==(const GroupIcon&, const GroupIcon&) = default;
};

// Answers whether the toolkit does not report the capability as unavailable, each time it runs.
Predicate capability_predicate(zub_spec::Cap cap);

struct Row {
    std::optional<Reactive<bool>> enabled;
    RowKind kind;
    TextSource title;
    std::optional<TextSource> caption;
    std::optional<ElementId> id;
    std::optional<Predicate> requires_;

    template <class T>
    Row(T&& title_text, RowKind row_kind) : kind(std::move(row_kind)), title(zub_piece_settings::into_text(std::forward<T>(title_text)))
    {
    }

    template <class T>
    Row with_caption(T&& text) &&
    {
        caption = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    // A text row's placeholder; any other kind drops the text.
    template <class T>
    Row placeholder(T&& text) &&
    {
        if (auto* field = kind.get_if<RowKind::Text>())
            field->placeholder = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    // An action row asks with this message before it runs; other kinds ignore it.
    template <class T>
    Row confirm(T&& text) &&
    {
        if (auto* action = kind.get_if<RowKind::Action>())
            action->confirm = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    Row confirm_label(T&& text) &&
    {
        if (auto* action = kind.get_if<RowKind::Action>())
            action->confirm_label = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Row with_id(ElementId element) &&
    {
        id = std::move(element);
        return std::move(*this);
    }
    Row requires_cap(zub_spec::Cap cap) &&
    {
        requires_ = capability_predicate(cap);
        return std::move(*this);
    }
    Row visible_when(Predicate predicate) &&
    {
        requires_ = std::move(predicate);
        return std::move(*this);
    }
    Row enabled_when(Reactive<bool> flag) &&
    {
        enabled = std::move(flag);
        return std::move(*this);
    }

    // No predicate, or it answers true.
    bool shown() const { return !requires_ || (*requires_)(); }
};

struct Section {
    std::vector<Row> rows;
    std::optional<TextSource> title_text;
    std::optional<TextSource> footer_text;

    template <class T>
    Section title(T&& text) &&
    {
        title_text = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    template <class T>
    Section footer(T&& text) &&
    {
        footer_text = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Section row(Row added) &&
    {
        rows.push_back(std::move(added));
        return std::move(*this);
    }
    bool untitled() const { return !title_text && !footer_text; }
};

struct Group {
    std::vector<Section> sections;
    TextSource title;
    std::optional<TextSource> summary_text;
    GroupIcon icon_value;
    std::string id;
    std::optional<PieceBuilder> custom;
    std::optional<Predicate> requires_;
    std::int32_t order_value = 0;

    template <class T>
    Group(std::string group_id, T&& title_text) : title(zub_piece_settings::into_text(std::forward<T>(title_text))), id(std::move(group_id))
    {
    }

    Group section(Section added) &&
    {
        sections.push_back(std::move(added));
        return std::move(*this);
    }
    // Into the last section while it is untitled; else a new untitled section.
    Group row(Row added) &&;
    Group icon(GroupIcon icon) &&
    {
        icon_value = std::move(icon);
        return std::move(*this);
    }
    template <class T>
    Group summary(T&& text) &&
    {
        summary_text = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Group custom_content(PieceBuilder builder) &&
    {
        custom = std::move(builder);
        return std::move(*this);
    }
    Group requires_cap(zub_spec::Cap cap) &&
    {
        requires_ = capability_predicate(cap);
        return std::move(*this);
    }
    Group visible_when(Predicate predicate) &&
    {
        requires_ = std::move(predicate);
        return std::move(*this);
    }
    Group order(std::int32_t value) &&
    {
        order_value = value;
        return std::move(*this);
    }

    bool visible() const { return !requires_ || (*requires_)(); }
};

// A package's contribution of one group; compared by address, never by id.
struct Provider {
    std::string_view id;
    bool (*available)();
    Group (*build)();
    void (*prepare)() = nullptr;
    std::int32_t order = 0;
};

// The link-time providers: any linked package may add to this list before
// the program starts. This browser adds none.
std::vector<const Provider*>& linked_providers();

// Adds the provider to this thread's run-time list unless the same record is
// in it; an installation made earlier does not see it.
void register_provider(const Provider& provider);

struct WindowSizePoints {
    double width = 560;
    double height = 640;
};

struct Preferences {
    std::vector<Group> groups;
    std::vector<const Provider*> providers;
    std::vector<std::string_view> without;
    std::optional<About> about_record;
    std::optional<TextSource> title_text;
    WindowSizePoints size;
    bool only_explicit_providers = false;
    // True: one navigation stack; false: the desktop window; none: the toolkit decides.
    std::optional<bool> presentation;

    Preferences group(Group added) &&
    {
        groups.push_back(std::move(added));
        return std::move(*this);
    }
    Preferences provider(const Provider& added) &&
    {
        providers.push_back(&added);
        return std::move(*this);
    }
    Preferences without_provider(std::string_view id) &&
    {
        without.push_back(id);
        return std::move(*this);
    }
    Preferences about(About record) &&
    {
        about_record = std::move(record);
        return std::move(*this);
    }
    template <class T>
    Preferences title(T&& text) &&
    {
        title_text = zub_piece_settings::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    Preferences window_size(double width, double height) &&
    {
        size = { width, height };
        return std::move(*this);
    }
    Preferences explicit_providers_only(bool on = true) &&
    {
        only_explicit_providers = on;
        return std::move(*this);
    }
    Preferences navigation_presentation(std::optional<bool> on) &&
    {
        presentation = on;
        return std::move(*this);
    }

    // Resolves the groups, keeps the installed settings for this thread and
    // registers their windows and routes. Main thread, with a tree installed.
    Prefs install() &&;
};

// The current string of a text: the fixed text, or the closure's result.
std::string resolve_text(const TextSource& text);
// A closure owning a copy of the text that yields its current string.
zub_base::SharedFunction<std::string()> text_source_fn(const TextSource& text);

} // namespace zub_piece_settings
