#include <zub_pieces/leaves/text_field.hpp>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>

#include <zub_base/utf8.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::leaves::detail {

namespace props = zub_spec::props;

namespace {

void patch_field(RNode node, props::TextFieldPatch patch)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), false); });
}

// What the field asks of the toolkit's input set-up, as it composes it.
struct FieldTraits {
    std::optional<std::uint32_t> max_length;
    bool secure = false;
    bool read_only = false;
    std::uint8_t input_hint = 0;
    ContentType content_type = ContentType::None;

    bool is_default() const { return *this == FieldTraits {}; }
    // The length limit is kept by the field itself; the hint travels unread
    // by desktop toolkits in the keyboard slot.
    zub_spec::InputTraits record() const
    {
        zub_spec::InputTraits traits;
        traits.keyboard = input_hint;
        traits.secure = secure;
        traits.read_only = read_only;
        traits.content_type = content_type;
        return traits;
    }
    friend bool operator==(const FieldTraits&, const FieldTraits&) = default;
};

void send_traits(RNode node, const FieldTraits& traits)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_node_input_traits(node, traits.record()); });
}

// The last text the toolkit reported (to recognise its echo) and the text
// typed since the last commit; both shared by the handler, the model
// binding and the teardown.
struct Slots {
    std::optional<std::string> echo;
    std::optional<std::string> pending;
};

} // namespace

std::string limit_characters(std::string text, std::uint32_t max_length)
{
    if (zub_base::utf8::code_point_count(text) <= max_length)
        return text;
    text.resize(props::TextSelection { 0, max_length }.bytes(text).end);
    return text;
}

std::optional<props::TextSelection> parse_selection_report(std::string_view text)
{
    auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view part) -> std::optional<std::size_t> {
        std::size_t value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        return value;
    };
    auto start = number(text.substr(0, comma));
    auto end = number(text.substr(comma + 1));
    if (!start || !end)
        return std::nullopt;
    return props::TextSelection { std::min(*start, *end), std::max(*start, *end) };
}

RNode build_text_field(BuildCx& cx, TextFieldSpec spec)
{
    // The initial values, read untracked, and the node.
    std::string initial = spec.binding.peek();
    std::string placeholder = spec.placeholder ? spec.placeholder->initial() : std::string();
    props::TextFieldProps record { initial, placeholder, spec.enabled.get_untracked() };
    zub_core::build::Flex flex;
    flex.grows_horizontally = true;
    RNode node = cx.leaf("zub.text_field", record, flex);

    // A computed enabled flag.
    if (spec.enabled.is_dynamic()) {
        zub_reactive::bind([f = spec.enabled.callback()] { return f(); },
                           [node](bool on) { patch_field(node, { props::TextFieldPatch::Enabled { on } }); });
    }

    // Input traits: sent at build only when they say something, and again
    // whenever a computed flag changes the record.
    auto compose = [max_length = spec.max_length, hint = spec.input_hint, type = spec.content_type](bool secure,
                                                                                                    bool read_only) {
        return FieldTraits { max_length, secure, read_only, hint, type };
    };
    FieldTraits traits = compose(spec.secure.get_untracked(), spec.read_only.get_untracked());
    if (!traits.is_default())
        send_traits(node, traits);
    if (spec.secure.is_dynamic() || spec.read_only.is_dynamic()) {
        zub_reactive::bind_seeded(
            traits, [compose, secure = spec.secure, read_only = spec.read_only] { return compose(secure.get(), read_only.get()); },
            [node](FieldTraits next) { send_traits(node, next); });
    }

    // The model's value to the view.
    auto slots = std::make_shared<Slots>();
    zub_reactive::bind_seeded(
        initial, [read = spec.binding.read] { return read(); },
        [node, slots](std::string value) {
            std::optional<std::string> echo = std::exchange(slots->echo, std::nullopt);
            bool is_echo = echo && *echo == value;
            // A value set from outside wins over text not yet committed.
            if (!is_echo)
                slots->pending.reset();
            patch_field(node, { props::TextFieldPatch::Text { std::move(value), is_echo } });
        });

    // Uncommitted text reaches the binding once when the field goes away.
    zub_reactive::Scope build_scope = zub_reactive::Scope::current();
    build_scope.on_cleanup([slots, teardown = spec.binding.write_teardown] {
        if (auto pending = std::exchange(slots->pending, std::nullopt))
            teardown(std::move(*pending));
    });

    // What the user does.
    cx.on(node, [node, slots, binding = spec.binding, max_length = spec.max_length, on_submit = spec.on_submit,
                 on_selection = spec.on_selection](const zub_spec::Event& event) {
        if (const auto* changed = event.get_if<zub_spec::events::TextChanged>()) {
            std::string text = changed->text;
            if (max_length) {
                std::string cut = limit_characters(text, *max_length);
                if (cut.size() != text.size()) {
                    text = std::move(cut);
                    patch_field(node, { props::TextFieldPatch::Text { text, false } });
                }
            }
            slots->echo = text;
            slots->pending = text;
            binding.write_preview(std::move(text));
        } else if (event.is<zub_spec::events::Submitted>()) {
            if (auto pending = std::exchange(slots->pending, std::nullopt))
                binding.write_commit(std::move(*pending));
            if (on_submit)
                on_submit();
        } else if (const auto* focus = event.get_if<zub_spec::events::Focus>()) {
            if (focus->gained)
                return;
            if (auto pending = std::exchange(slots->pending, std::nullopt))
                binding.write_commit(std::move(*pending));
        } else if (const auto* report = event.get_if<zub_spec::events::Custom>()) {
            if (report->name != zub_spec::events::TEXT_SELECTION || !on_selection)
                return;
            if (auto selection = parse_selection_report(report->text))
                on_selection(*selection);
        }
    });

    // A computed placeholder.
    if (spec.placeholder) {
        std::move(*spec.placeholder)
            .bind_to(
                node,
                [](std::string text) -> std::any {
                    return props::TextFieldPatch { props::TextFieldPatch::Placeholder { std::move(text) } };
                },
                false);
    }

    // Selection requests, clamped against the text as it stands once the
    // turn's other reactions (the model's new text among them) have run, and
    // applied in that same turn: a key the toolkit hands on next finds the
    // text and its selection together, never the text with the caret elsewhere.
    if (spec.select_trigger) {
        zub_reactive::watch(
            [trigger = *spec.select_trigger] {
                trigger.track();
                return true;
            },
            [node, build_scope, range = spec.select_range, peek = spec.binding.peek](bool, bool) {
                zub_reactive::at_turn_end([node, build_scope, range, peek] {
                    if (!build_scope.is_alive())
                        return;
                    props::TextSelection selection = zub_reactive::untrack([&] { return range(); });
                    props::TextSelection clamped = selection.clamped(peek());
                    props::TextFieldPatch patch { props::TextFieldPatch::Selection { clamped } };
                    bool applied = zub_core::tree::try_with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, patch, false); });
                    if (!applied)
                        zub_reactive::on_main([node, clamped] { patch_field(node, { props::TextFieldPatch::Selection { clamped } }); });
                });
            });
    }
    return node;
}

} // namespace zub_pieces::leaves::detail
