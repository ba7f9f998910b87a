#include <zub_pieces/decorators/input_ops.hpp>

#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/keys.hpp>

namespace zub_pieces::decorators {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_spec::GestureKind;
namespace events = zub_spec::events;

namespace {

// Builds the content, enables the gesture on its node and registers a
// handler for the one event variant, which `call` hands to the callback.
template <class E, class F, class Call>
WrapOp gesture_op(GestureKind kind, F callback, Call call)
{
    return [kind, callback = std::move(callback), call](Builder content) mutable -> Builder {
        return [kind, callback = std::move(callback), call, content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            with_tree([&](TreeOps& tree) { tree.enable_gesture(node, kind); });
            cx.on(node, [callback = std::move(callback), call](const zub_spec::Event& event) mutable {
                if (const E* e = event.get_if<E>())
                    call(callback, *e);
            });
            return node;
        };
    };
}

} // namespace

WrapOp op_on_tap(zub_base::UniqueFunction<void()> callback)
{
    return gesture_op<events::Tap>(GestureKind::Tap, std::move(callback), [](auto& f, const events::Tap& tap) {
        if (tap.button == 1)
            f();
    });
}

WrapOp op_on_middle_tap(zub_base::UniqueFunction<void()> callback)
{
    return gesture_op<events::Tap>(GestureKind::Tap, std::move(callback), [](auto& f, const events::Tap& tap) {
        if (tap.button == 2)
            f();
    });
}

WrapOp op_on_tap_at(zub_base::UniqueFunction<void(Point)> callback)
{
    return gesture_op<events::Tap>(GestureKind::Tap, std::move(callback), [](auto& f, const events::Tap& tap) {
        if (tap.button == 1)
            f(Point { tap.x, tap.y });
    });
}

WrapOp op_on_drag(zub_base::UniqueFunction<void(const events::Drag&)> callback)
{
    return gesture_op<events::Drag>(GestureKind::Drag, std::move(callback),
                                    [](auto& f, const events::Drag& drag) { f(drag); });
}

WrapOp op_on_hover(zub_base::UniqueFunction<void(const events::Hover&)> callback)
{
    return gesture_op<events::Hover>(GestureKind::Hover, std::move(callback),
                                     [](auto& f, const events::Hover& hover) { f(hover); });
}

WrapOp op_on_key(zub_base::UniqueFunction<void(const zub_spec::KeyEvent&)> callback)
{
    return [callback = std::move(callback)](Builder content) mutable -> Builder {
        return [callback = std::move(callback), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            zub_spec::keys::mark(node.id());
            auto native = with_tree([&](TreeOps& tree) { return tree.native_view_of(node); });
            if (native && *native != node)
                zub_spec::keys::mark(native->id());
            cx.on(node, [callback = std::move(callback)](const zub_spec::Event& event) mutable {
                if (const auto* key = event.get_if<events::KeyInput>())
                    callback(key->key);
            });
            return node;
        };
    };
}

WrapOp op_focused(sources::FocusBinding binding)
{
    return [binding = std::move(binding)](Builder content) mutable -> Builder {
        return [binding = std::move(binding), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            // The last state the toolkit reported through this handler.
            auto reported = std::make_shared<bool>(false);
            cx.on(node, [reported, set = std::move(binding.set)](const zub_spec::Event& event) mutable {
                if (const auto* focus = event.get_if<events::Focus>()) {
                    *reported = focus->gained;
                    set(focus->gained);
                }
            });
            zub_reactive::bind([get = std::move(binding.get)]() mutable { return get(); },
                               [reported, node, first = true](bool wanted) mutable {
                                   bool was_first = std::exchange(first, false);
                                   // A flag that starts false never asks to give the focus up.
                                   if (was_first && !wanted)
                                       return;
                                   if (wanted == *reported)
                                       return;
                                   // A move made counts as reported at once: the toolkit's own report
                                   // comes later, and a request back in between must not be taken for done.
                                   auto move = [reported, node, wanted] {
                                       with_tree([&](TreeOps& tree) { tree.focus_node(node, wanted); });
                                       *reported = wanted;
                                   };
                                   // At build the node is not in its window yet: the main loop moves the focus.
                                   if (was_first) {
                                       zub_reactive::on_main(std::move(move));
                                       return;
                                   }
                                   // Later requests move it in the turn that asked, before the toolkit
                                   // hands on the next input event: keys typed right after the request
                                   // reach the node. A borrowed tree waits for the main loop.
                                   zub_reactive::at_turn_end([reported, node, wanted, move] {
                                       bool moved = zub_core::tree::try_with_tree([&](TreeOps& tree) { tree.focus_node(node, wanted); });
                                       if (moved)
                                           *reported = wanted;
                                       else
                                           zub_reactive::on_main(move);
                                   });
                               });
            return node;
        };
    };
}

WrapOp op_on_system_back(canvas::Reactive<bool> enabled, zub_base::SharedFunction<void()> action)
{
    return [enabled = std::move(enabled), action = std::move(action)](Builder content) mutable -> Builder {
        return [enabled = std::move(enabled), action = std::move(action),
                content = std::move(content)](BuildCx& cx) mutable {
            // Installed before anything is built, for the position the piece is built at.
            nav::install_back_handler(cx.parent, std::move(enabled), std::move(action));
            RNode node = content(cx);
            content = nullptr;
            return node;
        };
    };
}

} // namespace zub_pieces::decorators
