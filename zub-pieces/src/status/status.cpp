#include <zub_pieces/status/status.hpp>

#include <utility>

#include <zub_core/menu/menu.hpp>
#include <zub_core/status/status.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::status {

StatusItem StatusItem::icon(zub_spec::Symbol symbol) &&
{
    image = zub_spec::Icon::symbol(symbol);
    template_image = true;
    return std::move(*this);
}

StatusItem StatusItem::raster(zub_spec::StatusImage bitmap) &&
{
    m_raster = std::move(bitmap);
    template_image = false;
    return std::move(*this);
}

zub_spec::StatusItemSpec StatusItem::lower(StatusItem item, std::string identifier)
{
    zub_spec::StatusItemSpec spec;
    spec.id = std::move(identifier);
    if (item.title)
        spec.title = item.title->resolve();
    if (item.tooltip)
        spec.tooltip = item.tooltip->resolve();
    if (item.menu) {
        // The service releases these ids when the description is replaced or removed.
        spec.menu = menus::lower_menu(item.menu->entries());
    }
    if (item.action)
        spec.action = zub_core::menu::register_menu_action(std::move(item.action));
    spec.click = spec.action != 0 && spec.menu.empty();
    spec.icon = std::move(item.image);
    spec.image = std::move(item.m_raster);
    spec.template_image = item.template_image;
    return spec;
}

StatusItemHandle StatusItem::show(std::string identifier) &&
{
    zub_reactive::Scope scope = zub_reactive::Scope::current().create_child();
    scope.enter([&] {
        zub_reactive::Effect::create([item = std::move(*this), identifier]() {
            zub_core::status::set_status_item(lower(item, identifier));
        });
    });
    return StatusItemHandle(std::move(identifier), scope);
}

StatusItemHandle::StatusItemHandle(std::string identifier, zub_reactive::Scope scope)
    : m_identifier(std::move(identifier))
    , m_scope(scope)
{
}

void StatusItemHandle::remove() &&
{
    if (m_scope.is_alive())
        m_scope.dispose();
    zub_core::status::remove_status_item(m_identifier);
}

} // namespace zub_pieces::status
