#include <zub_pieces/pager/pager.hpp>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include <zub_base/parse.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::pager {

namespace layout = zub_core::layout;

namespace {

bool shows(const PagerState& state, std::uint64_t key)
{
    return state.current == key && std::find(state.pages.begin(), state.pages.end(), key) != state.pages.end();
}

void set_presented(RNode node, bool presented)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_presented(node, presented); });
}

std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(std::move(word));
    return out;
}

} // namespace

zub_spec::Support support() { return zub_core::tree::capability(zub_spec::Cap::Pager); }

std::optional<std::uint64_t> parse_report_number(std::string_view word)
{
    return zub_base::parse::decimal<std::uint64_t>(word);
}

layout::Size PageLayout::measure(layout::LayoutOps&, const std::vector<RNode>&, layout::Proposal proposal) const
{
    return { proposal.width.value_or(0.0), proposal.height.value_or(0.0) };
}

void PageLayout::place(layout::LayoutOps& cx, const std::vector<RNode>& children, layout::Rect bounds) const
{
    for (RNode child : children)
        cx.place_child_native(child, { 0, 0, bounds.width, bounds.height });
}

RNode Pager::build(BuildCx& cx) &&
{
    bool native = support() == zub_spec::Support::Native;
    layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    auto pages_layout = std::make_shared<const PageLayout>();
    RNode node = native ? cx.native(zub_spec::props::PAGER_KIND, m_pages.size(), pages_layout, flex, true)
                        : cx.native("zub.container", zub_spec::props::ContainerProps {}, pages_layout, flex, true);

    BuildCx inner(node);
    // Each page in a column of its own, a native node the composed form can present or hide.
    auto column = std::make_shared<const layout::StackLayout>(0.0, layout::Across::Start, layout::Axis::Vertical);
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        RNode page = inner.native("zub.container", zub_spec::props::ContainerProps {}, column, flex, false);
        BuildCx in_page(page);
        zub_core::build::build(std::move(m_pages[i]), in_page);
        if (native)
            continue;
        std::uint64_t key = i;
        set_presented(page, shows(m_state.get_untracked(), key));
        zub_reactive::watch([state = m_state, key] { return shows(state.get(), key); },
                            [page](bool now, bool) { set_presented(page, now); });
    }

    cx.on(node, [state = m_state, moving = m_moving, on_select = m_on_select](const zub_spec::Event& event) {
        if (const auto* report = event.get_if<zub_spec::events::Custom>()) {
            std::vector<std::string> words = words_of(report->text);
            if (words.size() < 2)
                return;
            auto generation = parse_report_number(words[1]);
            if (!generation)
                return;
            PagerState now = state.get_untracked();
            if (*generation != now.generation)
                return;
            if (words[0] == "settle") {
                std::optional<std::uint64_t> key;
                if (words.size() > 2)
                    key = parse_report_number(words[2]);
                if (key && now.accepts(*generation, *key) && on_select)
                    on_select(*key);
                moving.set(false);
            } else if (words[0] == "begin") {
                moving.set(true);
            }
        } else if (const auto* picked = event.get_if<zub_spec::events::Selected>()) {
            if (moving.get_untracked())
                return;
            PagerState now = state.get_untracked();
            if (picked->index < now.pages.size() && on_select)
                on_select(now.pages[picked->index]);
        }
    });

    if (native) {
        zub_reactive::Effect::create([node, state = m_state] {
            PagerState copy = state.get();
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(copy), false); });
        });
    }
    return node;
}

} // namespace zub_pieces::pager
