#include <zub_pieces/nav/items.hpp>

#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav {

namespace {

void append_row(NavRows& rows, const std::string& key, const sources::TextSource& title, const RowMeta& meta)
{
    rows.keys.push_back(key);
    rows.titles.push_back(title.resolve());
    rows.icons.push_back(meta.icon);
    std::optional<std::string> caption;
    if (meta.caption) {
        std::string text = meta.caption->resolve();
        if (!text.empty())
            caption = std::move(text);
    }
    rows.captions.push_back(std::move(caption));
    rows.second_icons.push_back(meta.second_icon);
    rows.second_tints.push_back(meta.second_tint);
    if (meta.section) {
        rows.section_titles.push_back(meta.section->title.resolve());
        rows.section_keys.push_back(meta.section->key);
    } else {
        rows.section_titles.push_back(std::nullopt);
        rows.section_keys.push_back(std::nullopt);
    }
    rows.icon_tints.push_back(meta.icon_tint);
    rows.menus.push_back(meta.menu);
}

} // namespace

std::shared_ptr<SelItems> SelItems::make(std::vector<ItemSource> sources, DestinationBuilder destination)
{
    auto items = std::make_shared<SelItems>();
    items->m_destination = std::move(destination);
    for (ItemSource& source : sources) {
        if (auto* fixed = std::get_if<NavItem>(&source)) {
            if (fixed->page_builder)
                items->m_static_pages.insert_or_assign(fixed->key, std::move(fixed->page_builder));
            items->m_sources.emplace_back(StaticMeta { std::move(fixed->meta), std::move(fixed->key),
                                                       std::move(fixed->title), fixed->immersive_page });
        } else {
            items->m_sources.emplace_back(std::move(std::get<NavItems>(source).items));
        }
    }
    return items;
}

NavRows SelItems::derive() const
{
    NavRows rows;
    for (const MetaSource& source : m_sources) {
        if (const auto* fixed = std::get_if<StaticMeta>(&source)) {
            append_row(rows, fixed->key, fixed->title, fixed->meta);
            continue;
        }
        const ItemsFn& list = std::get<ItemsFn>(source);
        if (!list)
            continue;
        for (SelItem& entry : list()) {
            if (entry.page)
                m_runtime_pages->insert_or_assign(entry.key, entry.page);
            append_row(rows, entry.key, entry.title, entry.meta);
        }
    }
    return rows;
}

AnyPiece SelItems::build_page(std::string_view key) const
{
    const std::string text(key);
    PageBuilder runtime;
    if (auto it = m_runtime_pages->find(text); it != m_runtime_pages->end())
        runtime = it->second;
    if (auto it = m_static_pages.find(text); it != m_static_pages.end())
        return it->second();
    if (runtime)
        return runtime();
    if (m_destination)
        return m_destination(key);
    return AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx& cx) { return zub_core::build::build_absent(cx); }));
}

bool SelItems::immersive_of(std::string_view key) const
{
    for (const MetaSource& source : m_sources) {
        if (const auto* fixed = std::get_if<StaticMeta>(&source)) {
            if (fixed->immersive && fixed->key == key)
                return true;
            continue;
        }
        const ItemsFn& list = std::get<ItemsFn>(source);
        if (!list)
            continue;
        std::vector<SelItem> current = zub_reactive::untrack([&] { return list(); });
        for (const SelItem& entry : current) {
            if (entry.immersive && entry.key == key)
                return true;
        }
    }
    return false;
}

std::optional<sources::TextSource> SelItems::static_title(std::string_view key) const
{
    for (const MetaSource& source : m_sources) {
        if (const auto* fixed = std::get_if<StaticMeta>(&source); fixed && fixed->key == key)
            return fixed->title;
    }
    return std::nullopt;
}

} // namespace zub_pieces::nav
