#include <zub_pieces/sources/sources.hpp>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::sources {

std::string TextSource::initial() const
{
    if (!m_callback)
        return m_text;
    return zub_reactive::untrack([&] { return m_callback(); });
}

std::string TextSource::resolve() const { return m_callback ? m_callback() : m_text; }

void TextSource::bind_to(RNode node, TextPatchMaker make_patch, bool remeasure) &&
{
    if (!m_callback)
        return;
    std::string seed = initial();
    zub_reactive::bind_seeded(
        std::move(seed), [callback = m_callback] { return callback(); },
        [node, make_patch = std::move(make_patch), remeasure](std::string text) {
            std::any patch = make_patch(std::move(text));
            zub_core::tree::with_tree(
                [&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
        });
}

double clamp_fraction(double value)
{
    if (value < 0)
        return 0;
    if (value > 1)
        return 1;
    return value;
}

double FractionSource::initial() const
{
    if (!m_callback)
        return clamp_fraction(m_value);
    return clamp_fraction(zub_reactive::untrack([&] { return m_callback(); }));
}

void FractionSource::bind_to(RNode node) &&
{
    if (!m_callback)
        return;
    zub_reactive::bind_seeded(
        initial(), [callback = m_callback] { return clamp_fraction(callback()); },
        [node](double value) {
            zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
                tree.patch(node, zub_spec::props::ProgressPatch { zub_spec::props::ProgressPatch::Value { value } },
                           false);
            });
        });
}

} // namespace zub_pieces::sources
