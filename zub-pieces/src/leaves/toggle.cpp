#include <zub_pieces/leaves/toggle.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::leaves {

namespace props = zub_spec::props;

namespace {

template <class Patch>
void patch_leaf(RNode node, Patch patch)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), false); });
}

} // namespace

RNode Toggle::build(BuildCx& cx) &&
{
    bool on = m_value.get_untracked();
    RNode node = cx.leaf("zub.toggle", props::ToggleProps { on, m_enabled.get_untracked() }, zub_core::build::Flex {});
    zub_reactive::bind_seeded(
        on, [value = m_value] { return value.get(); },
        [node](bool next) { patch_leaf(node, props::TogglePatch { props::TogglePatch::On { next } }); });
    if (m_enabled.is_dynamic()) {
        zub_reactive::bind([f = m_enabled.callback()] { return f(); },
                           [node](bool next) { patch_leaf(node, props::TogglePatch { props::TogglePatch::Enabled { next } }); });
    }
    cx.on(node, [value = m_value](const zub_spec::Event& event) {
        if (const auto* toggled = event.get_if<zub_spec::events::Toggled>())
            value.set(toggled->on);
    });
    return node;
}

std::optional<double> slider_value(double reported, double min, double max, std::optional<double> step)
{
    if (std::isnan(reported))
        return std::nullopt;
    bool usable = step && *step > 0 && std::isfinite(*step) && std::isfinite(min) && std::isfinite(max) && min <= max;
    if (!usable)
        return reported;
    return std::clamp(min + *step * std::round((reported - min) / *step), min, max);
}

RNode Slider::build(BuildCx& cx) &&
{
    double value = m_value.get_untracked();
    zub_core::build::Flex flex;
    flex.grows_horizontally = true;
    RNode node = cx.leaf("zub.slider", props::SliderProps { value, m_min, m_max, m_step, m_enabled.get_untracked() }, flex);
    if (m_enabled.is_dynamic()) {
        zub_reactive::bind([f = m_enabled.callback()] { return f(); },
                           [node](bool next) { patch_leaf(node, props::SliderPatch { props::SliderPatch::Enabled { next } }); });
    }
    zub_reactive::bind_seeded(
        value, [signal = m_value] { return signal.get(); },
        [node](double next) { patch_leaf(node, props::SliderPatch { props::SliderPatch::Value { next } }); });
    cx.on(node, [signal = m_value, min = m_min, max = m_max, step = m_step](const zub_spec::Event& event) {
        std::optional<double> reported;
        if (const auto* changed = event.get_if<zub_spec::events::ValueChanged>())
            reported = changed->value;
        else if (const auto* committed = event.get_if<zub_spec::events::ValueCommitted>())
            reported = committed->value;
        if (!reported)
            return;
        if (auto stored = slider_value(*reported, min, max, step))
            signal.set(*stored);
    });
    return node;
}

} // namespace zub_pieces::leaves
