#include <zub_pieces/nav/cover.hpp>

#include <memory>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/modal_sheet/modal_sheet.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/shield/shield.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_pieces/nav/host.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

struct Shown {
    std::string key;
    zub_reactive::Scope scope;
};

struct CoverState {
    CoverOptions options;
    CoverPort port;
    bool may_compose = false;
    RNode window;
    RNode node;
    std::shared_ptr<std::optional<zub_geometry::Size>> size = std::make_shared<std::optional<zub_geometry::Size>>();
    bool dismissing = false;
    std::optional<Shown> shown;
    std::shared_ptr<std::uint64_t> layer = std::make_shared<std::uint64_t>(0);
    zub_reactive::Scope build_scope;
    std::uint64_t enclosing_depth = 0;

    CoverState(CoverOptions opts, CoverPort p) : options(opts), port(std::move(p)) {}

    static void settle()
    {
        zub_core::tree::pump_events();
        zub_core::tree::run_deferred();
    }

    // Takes the page away at once, without a dismissal.
    void clear()
    {
        std::optional<Shown> taken = std::move(shown);
        shown.reset();
        with_tree([&](TreeOps& t) {
            while (t.child_count(node) > 0) {
                std::optional<RNode> first = t.first_child(node);
                if (!first)
                    break;
                t.remove_subtree(*first);
            }
        });
        if (taken && taken->scope.is_alive())
            taken->scope.dispose();
        dismissing = false;
    }

    void show(const std::string& key)
    {
        if (!dismissing && shown && shown->key == key)
            return;
        clear();
        *layer = take_cover_layer();

        zub_reactive::Scope child = build_scope.enter([&] { return build_scope.create_child(); });
        child.provide(NavLayer { layer, enclosing_depth + 1 });

        bool composed = false;
        if (may_compose) {
            std::optional<zub_spec::SizeClass> size_class = zub_core::ambient::window_size_class_untracked(window);
            composed = !size_class || size_class->width != zub_spec::WidthClass::Compact;
        }
        child.enter([&] {
            AnyPiece page = port.page();
            zub_core::toolbar::with_window(node, [&] {
                BuildCx page_cx(node);
                if (composed)
                    return zub_core::modal_sheet::ComposedSheet { std::move(page), options.large }.build(page_cx);
                return std::move(page).build(page_cx);
            });
        });
        shown = Shown { key, child };

        std::optional<zub_geometry::Color> background;
        if (composed)
            background = zub_geometry::Color { 0, 0, 0, 0 };
        else if (port.background)
            background = port.background();
        // The colour follows what it reads (the appearance) while the page shows.
        if (!composed && background)
            child.enter([&] {
                zub_reactive::bind_seeded(
                    *background, [color = port.background] { return color(); },
                    [node = node](zub_geometry::Color now) {
                        with_tree([&](TreeOps& t) {
                            t.patch(node, props::CoverPatch { props::CoverPatch::Present { now } }, false);
                        });
                    });
            });
        const bool shield = zub_reactive::untrack([] { return zub_core::shield::dismiss_disabled(); });
        with_tree([&](TreeOps& t) {
            t.patch(node, props::CoverPatch { props::CoverPatch::Present { background } }, false);
            // The toolkit's present carries no shield of its own.
            if (shield)
                t.patch(node, props::CoverPatch { props::CoverPatch::DismissDisabled { true } }, false);
            t.mark_needs_measure(node);
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
        settle();
    }

    void hide()
    {
        *layer = 0;
        if (!shown || dismissing)
            return;
        dismissing = true;
        with_tree([&](TreeOps& t) { t.patch(node, props::CoverPatch { props::CoverPatch::Dismiss {} }, false); });
        settle();
    }

    void apply(const std::optional<std::string>& key)
    {
        if (key)
            show(*key);
        else
            hide();
    }
};

} // namespace

RNode build_cover(CoverOptions options, CoverPort port, BuildCx& cx)
{
    auto state = std::make_shared<CoverState>(options, std::move(port));
    CoverState& s = *state;
    // Only a full-width sheet can need the composed form.
    if (options.sheet && !options.half_width)
        s.may_compose = zub_core::tree::capability(zub_spec::Cap::CoverSheet) == zub_spec::Support::Unsupported;
    s.window = zub_core::toolbar::window_being_built();
    s.node = cx.native("zub.cover", props::CoverProps { options.sheet, options.half_width, options.large },
                       std::make_shared<zub_core::layout::CoverLayout>(s.size), zub_core::layout::Flex {}, false);
    s.build_scope = zub_reactive::Scope::current();
    s.enclosing_depth = s.build_scope.use_context<NavLayer>().value_or(NavLayer {}).depth;

    std::weak_ptr<CoverState> weak = state;
    zub_reactive::bind([state] { return state->port.read(); },
                       [weak](std::optional<std::string> key) {
                           if (auto live = weak.lock())
                               live->apply(key);
                       });

    auto applied_shield = std::make_shared<std::optional<bool>>();
    zub_reactive::bind([] { return zub_core::shield::dismiss_disabled(); },
                       [weak, applied_shield](bool disabled) {
                           auto live = weak.lock();
                           if (!live || *applied_shield == disabled)
                               return;
                           *applied_shield = disabled;
                           if (!live->shown)
                               return;
                           with_tree([&](TreeOps& t) {
                               t.patch(live->node, props::CoverPatch { props::CoverPatch::DismissDisabled { disabled } }, false);
                           });
                       });

    cx.on(s.node, [state](const zub_spec::Event& event) {
        if (event.get_if<zub_spec::events::CoverDismissed>()) {
            if (state->dismissing)
                state->clear();
        } else if (event.get_if<zub_spec::events::Back>()) {
            if (zub_reactive::untrack([] { return zub_core::shield::dismiss_disabled(); }))
                return;
            if (state->port.peek())
                state->port.dismiss();
        } else if (const auto* resized = event.get_if<zub_spec::events::Resized>()) {
            zub_geometry::Size size { resized->width, resized->height };
            if (*state->size == size)
                return;
            *state->size = size;
            with_tree([&](TreeOps& t) {
                t.mark_needs_measure(state->node);
                t.mark_layout_dirty();
                t.layout_if_needed();
            });
            CoverState::settle();
        }
    });

    if (options.routable) {
        zub_core::nav::NavController level;
        auto open = [weak](std::string_view segment) {
            auto live = weak.lock();
            if (!live)
                return false;
            if (segment.empty()) {
                // Back to the level's root: nothing presented.
                if (!live->port.peek())
                    return false;
                live->port.dismiss();
                return true;
            }
            return live->port.open(segment);
        };
        level.open = open;
        level.accept = open;
        level.back = [weak] {
            auto live = weak.lock();
            if (!live || !live->port.peek())
                return false;
            live->port.dismiss();
            return true;
        };
        level.top = [weak] {
            auto live = weak.lock();
            return live ? live->port.peek().value_or(std::string()) : std::string();
        };
        level.segments = [weak] {
            auto live = weak.lock();
            std::optional<std::string> key = live ? live->port.peek() : std::nullopt;
            return key ? std::vector<std::string> { *key } : std::vector<std::string> {};
        };
        register_route_surface_in_layer(s.layer, s.enclosing_depth, std::move(level));
    }
    return s.node;
}

} // namespace zub_pieces::nav
