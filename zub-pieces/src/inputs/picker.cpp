#include <zub_pieces/inputs/picker.hpp>

#include <algorithm>
#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::inputs {

namespace props = zub_spec::props;

namespace {

using Values = std::shared_ptr<std::vector<std::size_t>>;

std::optional<std::size_t> position(const std::vector<std::size_t>& values, std::optional<std::size_t> value)
{
    if (!value)
        return std::nullopt;
    auto at = std::find(values.begin(), values.end(), *value);
    if (at == values.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - values.begin());
}

props::PickerPresentation presentation(std::uint8_t style)
{
    switch (style) {
    case 0: return props::PickerPresentation::PopUp;
    case 1: return props::PickerPresentation::Segmented;
    default: return props::PickerPresentation::Radio;
    }
}

void patch(RNode node, props::PickerPatch patch, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
}

} // namespace

PickerSelection::PickerSelection(zub_reactive::Signal<std::size_t> signal)
    : m_current([signal] { return std::optional<std::size_t>(signal.get()); })
    , m_choose([signal](std::size_t value) { signal.set(value); })
{
}

ResolvedOptions PickerOptions::resolve() const
{
    ResolvedOptions out;
    auto take = [&out](const OptionList& list) {
        out.values.reserve(list.size());
        out.labels.reserve(list.size());
        for (const auto& [value, label] : list) {
            out.values.push_back(value);
            out.labels.push_back(label.resolve());
        }
    };
    if (m_compute)
        take(m_compute());
    else
        take(m_fixed);
    return out;
}

RNode Picker::build(BuildCx& cx) &&
{
    // 1-3: the first resolution, selection and enabled state, untracked.
    ResolvedOptions first = zub_reactive::untrack([&] { return m_options.resolve(); });
    Values values = std::make_shared<std::vector<std::size_t>>(first.values);
    std::size_t selected =
        position(*values, zub_reactive::untrack([&] { return m_selection.current(); })).value_or(0);
    bool enabled = m_enabled.get_untracked() && !values->empty();
    bool menu = m_style == 0;

    props::PickerProps p;
    p.titles = first.labels;
    p.selected = selected;
    p.presentation = presentation(m_style);
    p.enabled = enabled;
    p.separators = m_separators;
    RNode node = cx.leaf("zub.picker", p, zub_core::build::Flex {});

    // 5: whether there are options is sampled, not followed.
    zub_reactive::bind_seeded(
        enabled, [flag = m_enabled, values] { return flag.get() && !values->empty(); },
        [node](bool next) { patch(node, props::PickerPatch { props::PickerPatch::Enabled { next } }, false); });

    // 6: every resolution refreshes the values a pick maps to.
    zub_reactive::bind_seeded(
        std::move(first.labels),
        [options = m_options, values] {
            ResolvedOptions now = options.resolve();
            *values = std::move(now.values);
            return std::move(now.labels);
        },
        [node, values, selection = m_selection, menu](std::vector<std::string> labels) {
            // The control's natural size follows its texts.
            patch(node, props::PickerPatch { props::PickerPatch::Options { {}, std::move(labels) } }, true);
            if (auto at = position(*values, selection.current()))
                patch(node, props::PickerPatch { props::PickerPatch::Selected { *at } }, menu);
        });

    // 7: a value that is not an option patches nothing, but is remembered.
    zub_reactive::bind_seeded(
        std::optional<std::size_t>(selected),
        [selection = m_selection, values] { return position(*values, selection.current()); },
        [node, menu](std::optional<std::size_t> at) {
            if (at)
                patch(node, props::PickerPatch { props::PickerPatch::Selected { *at } }, menu);
        });

    // A selection the toolkit reports chooses that value.
    cx.on(node, [selection = m_selection, values](const zub_spec::Event& event) {
        const auto* picked = event.get_if<zub_spec::events::Selected>();
        if (!picked || picked->index >= values->size())
            return;
        selection.choose((*values)[picked->index]);
    });
    return node;
}

} // namespace zub_pieces::inputs
