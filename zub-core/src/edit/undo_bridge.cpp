#include <zub_core/edit/undo_bridge.hpp>

#include <memory>
#include <optional>

#include <zub_core/edit/edit.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_core {

void install_undo(zub_model::UndoStack stack)
{
    auto shared = std::make_shared<zub_model::UndoStack>(stack);
    set_undo_handler([shared](bool redo) {
        if (redo)
            shared->redo();
        else
            shared->undo();
    });
    auto can_undo = stack.can_undo();
    auto can_redo = stack.can_redo();
    auto undo_title = stack.undo_title();
    auto redo_title = stack.redo_title();
    zub_reactive::bind(
        [=] {
            zub_spec::UndoState state;
            state.can_undo = can_undo.get();
            state.can_redo = can_redo.get();
            state.undo_title = undo_title.get();
            state.redo_title = redo_title.get();
            return state;
        },
        [](zub_spec::UndoState state) { tree::with_tree([&](tree::TreeOps& t) { t.set_undo_state(state); }); });
}

} // namespace zub_core
