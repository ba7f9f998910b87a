#include <zub_pieces/nav/search.hpp>

#include <memory>
#include <utility>

#include <zub_core/edit/edit.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/toolbar.hpp>

namespace zub_pieces::nav {

namespace props = zub_spec::props;
namespace tb = zub_core::toolbar;
using zub_spec::Cap;
using zub_spec::Support;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarPatch;
using zub_spec::ToolbarValue;
using Suggestions = std::vector<std::string>;

namespace {

// The bar sorts placement 4 last.
constexpr zub_spec::ToolbarPlacement SEARCH_ITEM_PLACEMENT = 4;
// The selector's own field belongs to its detail column.
constexpr zub_spec::ToolbarColumn SELECTOR_COLUMN = 3;

ToolbarItem search_item(std::string text, std::string placeholder, Suggestions suggestions, std::uint64_t value_id,
                        zub_spec::ToolbarColumn column)
{
    ToolbarItem item;
    item.id = std::string(ZUB_ELEMENT_ID("zub::search").text());
    item.title = placeholder;
    item.kind = { zub_spec::ToolbarItemKind::Search { std::move(text), std::move(placeholder), std::move(suggestions) } };
    item.action = value_id;
    item.column = column;
    item.placement = SEARCH_ITEM_PLACEMENT;
    return item;
}

using TextCell = std::shared_ptr<std::string>;

// What the toolbar field reports: an edit is written through the binding
// (noting it in the text cell first, so the text reaction does not send it
// back), a submission goes to the callback.
tb::ValueCallback value_handler(TextCell text_cell, zub_reactive::AnyBinding<std::string> binding,
                                zub_base::SharedFunction<void(const std::string&)> on_submit)
{
    return [text_cell, binding, on_submit](const ToolbarValue& value) {
        if (const auto* edit = std::get_if<ToolbarValue::Text>(&value.value)) {
            *text_cell = edit->text;
            binding.set(edit->text);
        } else if (const auto* submit = std::get_if<ToolbarValue::Submit>(&value.value)) {
            if (on_submit)
                on_submit(submit->text);
        }
    };
}

// How a change reaches the field: a toolbar patch of the chrome, or a
// search patch of the hosting node.
struct FieldTarget {
    SearchPlacement placement;
    tb::Chrome chrome;
    RNode node;

    void patch_node(props::SearchPatch patch) const
    {
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { t.patch(node, std::move(patch), false); });
    }
    void text(const std::string& text) const
    {
        if (placement == SearchPlacement::Toolbar)
            tb::patch_chrome(
                chrome,
                ToolbarPatch { ToolbarPatch::Text { std::string(ZUB_ELEMENT_ID("zub::search").text()), text } });
        else
            patch_node({ props::SearchPatch::Text { text } });
    }
    void suggestions(const Suggestions& list) const
    {
        if (placement == SearchPlacement::Toolbar)
            tb::patch_chrome(chrome, ToolbarPatch { ToolbarPatch::Suggestions { std::string(zub_spec::SEARCH_ITEM_ID), list } });
        else
            patch_node({ props::SearchPatch::Suggestions { list } });
    }
};

// Follows the binding; a text equal to the text cell came from the field.
zub_reactive::NodeKey bind_text(const SearchSpec& spec, std::string seed, TextCell text_cell, FieldTarget target)
{
    return zub_reactive::bind_seeded(
        std::move(seed), [binding = spec.text] { return binding.get(); },
        [text_cell, target](std::string text) {
            if (text == *text_cell)
                return;
            *text_cell = text;
            target.text(text);
        });
}

zub_reactive::NodeKey bind_suggestions(const SearchSpec& spec, Suggestions seed, FieldTarget target)
{
    return zub_reactive::bind_seeded(
        std::move(seed), [binding = spec.text, compute = spec.suggestions] { return compute(binding.get()); },
        [target](Suggestions list) { target.suggestions(list); });
}

Suggestions suggestions_untracked(const SearchSpec& spec, const std::string& text)
{
    if (!spec.suggestions)
        return {};
    return zub_reactive::untrack([&] { return spec.suggestions(text); });
}

} // namespace

Support SearchSpec::resolve(Cap cap) { return zub_core::tree::capability(cap); }

SearchPlacement SearchSpec::resolve_placement(SearchPlacement wanted)
{
    switch (wanted) {
    case SearchPlacement::Automatic:
        if (resolve(Cap::Toolbar) != Support::Unsupported && resolve(Cap::ToolbarSearch) != Support::Unsupported)
            return SearchPlacement::Toolbar;
        return SearchPlacement::Node;
    case SearchPlacement::Toolbar:
        return resolve(Cap::ToolbarSearch) != Support::Unsupported ? SearchPlacement::Toolbar : SearchPlacement::Node;
    case SearchPlacement::Node:
        break;
    }
    return SearchPlacement::Node;
}

props::SearchProps SearchSpec::lower(const SearchSpec& spec)
{
    props::SearchProps lowered;
    lowered.text = spec.text.get_untracked();
    lowered.placeholder = spec.placeholder ? spec.placeholder->initial() : std::string();
    for (const sources::TextSource& title : spec.scopes)
        lowered.scopes.push_back(title.initial());
    lowered.suggestions = suggestions_untracked(spec, lowered.text);
    lowered.scope = spec.scope ? spec.scope->get_untracked() : 0;
    lowered.first_flag = spec.first_flag;
    lowered.second_flag = spec.second_flag;
    lowered.placement = resolve_placement(spec.placement);
    return lowered;
}

zub_reactive::NodeKey SearchSpec::install(const SearchSpec& spec, RNode node, tb::Chrome chrome,
                                          const props::SearchProps& lowered)
{
    const SearchPlacement placement = resolve_placement(spec.placement);
    auto text_cell = std::make_shared<std::string>(lowered.text);
    const zub_reactive::Scope scope = zub_reactive::Scope::current();

    if (placement == SearchPlacement::Toolbar) {
        // The field is an item of the chrome; its edits come back as toolbar values.
        std::uint64_t value_id = tb::register_toolbar_value(value_handler(text_cell, spec.text, spec.on_submit));
        std::uint64_t token = tb::register_contribution(
            chrome, { search_item(lowered.text, lowered.placeholder, lowered.suggestions, value_id, SELECTOR_COLUMN) });
        if (spec.placeholder && spec.placeholder->is_dynamic()) {
            // The rebuilt item takes the suggestions for the text now: those
            // of the installation may be long out of date.
            zub_reactive::bind_seeded(
                lowered.placeholder, [source = *spec.placeholder] { return source.resolve(); },
                [token, text_cell, value_id, spec](std::string placeholder) {
                    tb::update_contribution(token, { search_item(*text_cell, std::move(placeholder),
                                                                 suggestions_untracked(spec, spec.text.get_untracked()),
                                                                 value_id, SELECTOR_COLUMN) });
                });
        }
        scope.on_cleanup([token] { tb::unregister_contribution(token); });
    } else {
        // The node hosts the field and reports its edits as events of its own.
        zub_core::register_search_host(node);
        scope.on_cleanup([node] { zub_core::unregister_search_host(node); });
    }

    FieldTarget target { placement, chrome, node };
    // The text follows its binding.
    zub_reactive::NodeKey last = bind_text(spec, lowered.text, text_cell, target);
    // The scope lives on the node in both placements.
    if (spec.scope) {
        last = zub_reactive::bind_seeded(
            lowered.scope, [binding = *spec.scope] { return binding.get(); },
            [target](std::size_t index) { target.patch_node({ props::SearchPatch::Scope { index } }); });
    }
    // The suggestions follow theirs.
    if (spec.suggestions)
        last = bind_suggestions(spec, lowered.suggestions, target);
    return last;
}

void install_page_search(std::optional<canvas::Reactive<bool>> shown, SearchSpec spec)
{
    // The page being built.
    const tb::Chrome chrome = tb::current_chrome();
    const tb::PageGate gate = tb::current_page_gate();
    const zub_spec::ToolbarColumn column = tb::current_page_column();
    const zub_reactive::Scope scope = zub_reactive::Scope::current();

    // The first text, placeholder and suggestions, read without tracking.
    const std::string text = spec.text.get_untracked();
    const std::string placeholder = spec.placeholder ? spec.placeholder->initial() : std::string();
    const Suggestions suggestions = suggestions_untracked(spec, text);
    auto placeholder_cell = std::make_shared<std::string>(placeholder);
    auto text_cell = std::make_shared<std::string>(text);

    // Hiding the field leaves no item with this handler's id, and the
    // toolbar service then forgets the handler; showing it again registers
    // a new one, so that typing into the field still reaches the binding.
    struct Value {
        tb::ValueCallback handler;
        std::uint64_t id = 0;
        bool dropped = false;
    };
    auto value = std::make_shared<Value>();
    value->handler = value_handler(text_cell, spec.text, spec.on_submit);
    value->id = tb::register_toolbar_value(value->handler);

    // Whether the field shows at first.
    bool visible = true;
    if (shown)
        visible = shown->get_untracked();
    auto shown_cell = std::make_shared<bool>(visible);

    // Every item carries the current value id.
    auto build_item = [placeholder_cell, value, column](std::string item_text, Suggestions list) {
        return search_item(std::move(item_text), *placeholder_cell, std::move(list), value->id, column);
    };
    auto items_now = [build_item, value, text_cell, spec]() -> std::vector<ToolbarItem> {
        if (value->dropped) {
            value->id = tb::register_toolbar_value(value->handler);
            value->dropped = false;
        }
        return { build_item(*text_cell, suggestions_untracked(spec, spec.text.get_untracked())) };
    };

    // The field joins the bar as the page's contribution.
    std::vector<ToolbarItem> first;
    if (visible)
        first.push_back(build_item(text, suggestions));
    const std::uint64_t token = tb::register_contribution_gated(chrome, std::move(first), gate);

    // Showing and hiding follow their binding.
    if (shown && shown->is_dynamic()) {
        zub_reactive::bind_seeded(
            visible, [f = shown->callback()] { return f(); },
            [shown_cell, token, items_now, value](bool now) {
                *shown_cell = now;
                if (now) {
                    tb::update_contribution(token, items_now());
                } else {
                    tb::update_contribution(token, {});
                    value->dropped = true;
                }
            });
    }
    // So does the placeholder.
    if (spec.placeholder && spec.placeholder->is_dynamic()) {
        zub_reactive::bind_seeded(
            placeholder, [source = *spec.placeholder] { return source.resolve(); },
            [placeholder_cell, shown_cell, token, items_now](std::string now) {
                *placeholder_cell = std::move(now);
                if (*shown_cell)
                    tb::update_contribution(token, items_now());
            });
    }
    // The bar is composed again whenever what the gate reads changes.
    if (gate) {
        zub_reactive::Effect::create([gate] {
            (void)gate();
            tb::chrome_changed();
        });
    }
    // A handler no item ever carried is not forgotten by the toolbar
    // service on its own; hand it the id once more.
    scope.on_cleanup([token, value, shown_cell] {
        tb::unregister_contribution(token);
        if (!*shown_cell && !value->dropped) {
            ToolbarItem unused = search_item({}, {}, {}, value->id, 0);
            tb::forget_closures({ unused });
        }
    });

    FieldTarget target { SearchPlacement::Toolbar, chrome, RNode {} };
    // The text and the suggestions follow their bindings.
    bind_text(spec, text, text_cell, target);
    if (spec.suggestions)
        bind_suggestions(spec, suggestions, target);
}

} // namespace zub_pieces::nav
