#include <zub_spec/props.hpp>

#include <algorithm>
#include <cmath>

#include <zub_base/utf8.hpp>

#include "detail.hpp"

namespace zub_spec::props {

namespace {

// Byte offset and UTF-16 offset of the character at `chars`, walking from the start.
struct Offsets {
    std::size_t bytes = 0;
    std::size_t utf16 = 0;
};

Offsets offsets_at(std::string_view text, std::size_t chars)
{
    Offsets out;
    for (std::size_t n = 0; n < chars && out.bytes < text.size(); ++n) {
        auto cp = zub_base::utf8::decode(text, out.bytes);
        // A malformed sequence renders as one replacement character, one unit wide.
        out.utf16 += (cp && *cp > 0xFFFF) ? 2 : 1;
    }
    return out;
}

} // namespace

TextSelection TextSelection::clamped(std::string_view text) const
{
    std::size_t count = zub_base::utf8::code_point_count(text);
    std::size_t a = std::min(start, count);
    std::size_t b = std::min(end, count);
    return { std::min(a, b), std::max(a, b) };
}

TextSelection TextSelection::bytes(std::string_view text) const
{
    auto c = clamped(text);
    return { offsets_at(text, c.start).bytes, offsets_at(text, c.end).bytes };
}

TextSelection TextSelection::utf16(std::string_view text) const
{
    auto c = clamped(text);
    return { offsets_at(text, c.start).utf16, offsets_at(text, c.end).utf16 };
}

Color ButtonStyleSpec::on_tint(Color tint)
{
    auto linear = [](double c) {
        c = std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 1.0);
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double l = 0.2126 * linear(tint.r) + 0.7152 * linear(tint.g) + 0.0722 * linear(tint.b);
    double against_black = (l + 0.05) / 0.05;
    double against_white = 1.05 / (l + 0.05);
    return against_black >= against_white ? Color::black() : Color::white();
}

void ListItemPatch::apply_to(ListItemProps& props) const
{
    std::visit(detail::Overload {
                   [&](const Title& t) { props.title = t.text; },
                   [&](const Subtitle& t) { props.subtitle = t.text; },
                   [&](const Detail& t) { props.detail = t.text; },
                   [&](const Image& i) { props.image = i.image; },
                   [&](const Tint& t) { props.tint = t.tint; },
                   [&](const Selected& s) { props.selected = s.selected; },
               },
               value);
}

void SearchPatch::apply_to(SearchProps& props) const
{
    std::visit(detail::Overload {
                   [](const Focus&) {},
                   [&](const Text& t) { props.text = t.text; },
                   [&](const Scope& s) { props.scope = s.index; },
                   [&](const Suggestions& s) { props.suggestions = s.suggestions; },
               },
               value);
}

double SplitProps::clamped_fraction() const
{
    if (std::isnan(fraction))
        return 0.5;
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace zub_spec::props

namespace zub_spec::props {

const std::type_info* props_type(Builtin kind)
{
    switch (kind) {
    case Builtin::Container: return &typeid(ContainerProps);
    case Builtin::Label: return &typeid(LabelProps);
    case Builtin::Button: return &typeid(ButtonProps);
    case Builtin::Toggle: return &typeid(ToggleProps);
    case Builtin::Slider: return &typeid(SliderProps);
    case Builtin::TextField: return &typeid(TextFieldProps);
    case Builtin::TextArea: return &typeid(TextAreaProps);
    case Builtin::Picker: return &typeid(PickerProps);
    case Builtin::Divider: return &typeid(DividerProps);
    case Builtin::Scroll: return &typeid(ScrollProps);
    case Builtin::Image: return &typeid(ImageProps);
    case Builtin::Progress: return &typeid(ProgressProps);
    case Builtin::Canvas: return &typeid(CanvasProps);
    case Builtin::Nav: return &typeid(NavProps);
    case Builtin::NavPage: return &typeid(NavPageProps);
    case Builtin::NavMenu: return &typeid(NavMenuProps);
    case Builtin::List: return &typeid(ListProps);
    case Builtin::ListCell: return nullptr;
    case Builtin::Tree: return &typeid(TreeProps);
    case Builtin::Cover: return &typeid(CoverProps);
    case Builtin::Inspector: return nullptr;
    case Builtin::InspectorPane: return &typeid(InspectorPaneProps);
    case Builtin::Split: return &typeid(SplitProps);
    case Builtin::SplitPane: return &typeid(SplitPaneProps);
    case Builtin::ListItem: return &typeid(ListItemProps);
    }
    return nullptr;
}

const std::type_info* patch_type(Builtin kind)
{
    switch (kind) {
    case Builtin::Container: return &typeid(ContainerPatch);
    case Builtin::Label: return &typeid(LabelPatch);
    case Builtin::Button: return &typeid(ButtonPatch);
    case Builtin::Toggle: return &typeid(TogglePatch);
    case Builtin::Slider: return &typeid(SliderPatch);
    case Builtin::TextField: return &typeid(TextFieldPatch);
    case Builtin::TextArea: return &typeid(TextAreaPatch);
    case Builtin::Picker: return &typeid(PickerPatch);
    case Builtin::Image: return &typeid(ImagePatch);
    case Builtin::Progress: return &typeid(ProgressPatch);
    case Builtin::Nav: return &typeid(NavPatch);
    case Builtin::NavMenu: return &typeid(NavMenuPatch);
    case Builtin::List: return &typeid(ListPatch);
    case Builtin::Tree: return &typeid(TreePatch);
    case Builtin::Cover: return &typeid(CoverPatch);
    case Builtin::Inspector: return &typeid(InspectorPatch);
    case Builtin::Split: return &typeid(SplitPatch);
    case Builtin::ListItem: return &typeid(ListItemPatch);
    case Builtin::Divider:
    case Builtin::Scroll:
    case Builtin::Canvas:
    case Builtin::NavPage:
    case Builtin::ListCell:
    case Builtin::InspectorPane:
    case Builtin::SplitPane:
        return nullptr;
    }
    return nullptr;
}

} // namespace zub_spec::props
