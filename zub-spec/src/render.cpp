#include <zub_spec/render.hpp>

#include <zub_base/log.hpp>

namespace zub_spec {

Registry Registry::from_list(std::span<const RendererFn> list)
{
    Registry registry;
    for (auto make : list)
        registry.register_renderer(make());
    return registry;
}

void Registry::register_renderer(Renderer renderer)
{
    std::string key(renderer.kind);
    auto [it, inserted] = m_renderers.insert_or_assign(std::move(key), std::move(renderer));
    if (!inserted)
        ZUB_WARN(LOG_TARGET, "duplicate renderer for piece kind \"{}\" \u2014 later registration wins", it->first);
}

const Renderer* Registry::get(std::string_view kind) const
{
    auto it = m_renderers.find(kind);
    return it == m_renderers.end() ? nullptr : &it->second;
}

void Registry::release(std::string_view kind, Toolkit& toolkit, const Handle& view) const
{
    if (const Renderer* renderer = get(kind); renderer && renderer->release)
        renderer->release(toolkit, view);
}

namespace render {
zub_geometry::Size fill_measure(Toolkit&, const Handle&, Proposal proposal)
{
    return { proposal.width.value_or(0), proposal.height.value_or(0) };
}
} // namespace render

} // namespace zub_spec
