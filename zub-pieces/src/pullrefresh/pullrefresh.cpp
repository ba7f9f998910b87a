#include <zub_pieces/pullrefresh/pullrefresh.hpp>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/inputs/probes.hpp>

namespace zub_pieces::pullrefresh {

using zub_spec::Cap;

zub_spec::Support support() { return probes::composed_at_least(zub_core::tree::capability(Cap::PullRefresh)); }
zub_spec::Support gesture_support() { return zub_core::tree::capability(Cap::PullRefreshGesture); }

void begin(zub_reactive::Signal<bool> refreshing, const std::optional<OnRefresh>& on_refresh)
{
    if (refreshing.get_untracked())
        return;
    refreshing.set(true);
    if (on_refresh && *on_refresh)
        (*on_refresh)();
}

void wire(RNode node, zub_reactive::Signal<bool> refreshing, std::optional<OnRefresh> on_refresh)
{
    zub_core::build::BuildCx cx(node);
    cx.on(node, [refreshing, on_refresh](const zub_spec::Event& event) {
        if (event.is<zub_spec::events::Custom>()) {
            begin(refreshing, on_refresh);
        } else if (const auto* toggled = event.get_if<zub_spec::events::Toggled>()) {
            if (toggled->on)
                begin(refreshing, on_refresh);
            else
                refreshing.set(false);
        }
    });
    if (gesture_support() != zub_spec::Support::Unsupported)
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.attach_refresh(node); });
}

} // namespace zub_pieces::pullrefresh
