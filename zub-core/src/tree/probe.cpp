#include "tree/probe.hpp"

#include <zub_spec/props.hpp>

namespace zub_core::tree {

namespace props = zub_spec::props;

namespace {

void picker_text(NodeProbe& probe)
{
    std::size_t at = probe.selected < 0 ? 0 : static_cast<std::size_t>(probe.selected);
    probe.text = at < probe.options.size() ? probe.options[at] : std::string();
}

} // namespace

void fill_probe(NodeProbe& probe, const std::any& props)
{
    if (const auto* p = std::any_cast<props::LabelProps>(&props)) {
        probe.text = p->text;
        probe.font = p->font;
    } else if (const auto* p = std::any_cast<props::NavMenuProps>(&props)) {
        probe.selected = p->selected ? static_cast<std::int64_t>(*p->selected) : -1;
        probe.value = static_cast<double>(probe.selected);
    } else if (const auto* p = std::any_cast<props::ButtonProps>(&props)) {
        probe.text = p->title;
        probe.enabled = p->enabled;
        probe.flag = p->selected;
    } else if (const auto* p = std::any_cast<props::ToggleProps>(&props)) {
        probe.flag = p->on;
        probe.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<props::SliderProps>(&props)) {
        probe.value = p->value;
        probe.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<props::TextFieldProps>(&props)) {
        probe.text = p->text;
        probe.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<props::ProgressProps>(&props)) {
        probe.flag = !p->value.has_value();
        probe.value = p->value.value_or(0);
    } else if (const auto* p = std::any_cast<props::PickerProps>(&props)) {
        probe.options = p->titles;
        probe.selected = static_cast<std::int64_t>(p->selected);
        probe.value = static_cast<double>(p->selected);
        probe.text = p->selected < p->titles.size() ? p->titles[p->selected] : std::string();
        probe.enabled = p->enabled;
    } else if (const auto* p = std::any_cast<props::TextAreaProps>(&props)) {
        probe.text = p->text;
    }
}

void follow_patch(NodeProbe& probe, const std::any& patch)
{
    if (const auto* p = std::any_cast<props::LabelPatch>(&patch)) {
        if (const auto* text = std::get_if<props::LabelPatch::Text>(&p->value))
            probe.text = text->text;
        else if (const auto* runs = std::get_if<props::LabelPatch::Runs>(&p->value))
            probe.text = runs->text;
        else if (const auto* font = std::get_if<props::LabelPatch::Font>(&p->value))
            probe.font = font->font;
    } else if (const auto* p = std::any_cast<props::ButtonPatch>(&patch)) {
        if (const auto* title = std::get_if<props::ButtonPatch::Title>(&p->value))
            probe.text = title->title;
        else if (const auto* content = std::get_if<props::ButtonPatch::Content>(&p->value))
            probe.text = content->content.title;
        else if (const auto* enabled = std::get_if<props::ButtonPatch::Enabled>(&p->value))
            probe.enabled = enabled->enabled;
        else if (const auto* selected = std::get_if<props::ButtonPatch::Selected>(&p->value))
            probe.flag = selected->selected;
    } else if (const auto* p = std::any_cast<props::TogglePatch>(&patch)) {
        if (const auto* on = std::get_if<props::TogglePatch::On>(&p->value))
            probe.flag = on->on;
        else if (const auto* enabled = std::get_if<props::TogglePatch::Enabled>(&p->value))
            probe.enabled = enabled->enabled;
    } else if (const auto* p = std::any_cast<props::SliderPatch>(&patch)) {
        if (const auto* value = std::get_if<props::SliderPatch::Value>(&p->value))
            probe.value = value->value;
        else if (const auto* enabled = std::get_if<props::SliderPatch::Enabled>(&p->value))
            probe.enabled = enabled->enabled;
    } else if (const auto* p = std::any_cast<props::PickerPatch>(&patch)) {
        if (const auto* selected = std::get_if<props::PickerPatch::Selected>(&p->value)) {
            probe.selected = static_cast<std::int64_t>(selected->index);
            probe.value = static_cast<double>(selected->index);
        } else if (const auto* enabled = std::get_if<props::PickerPatch::Enabled>(&p->value)) {
            probe.enabled = enabled->enabled;
        } else if (const auto* options = std::get_if<props::PickerPatch::Options>(&p->value)) {
            probe.options = options->titles;
        }
        picker_text(probe);
    } else if (const auto* p = std::any_cast<props::TextAreaPatch>(&patch)) {
        if (const auto* text = std::get_if<props::TextAreaPatch::Text>(&p->value))
            probe.text = text->text;
    } else if (const auto* p = std::any_cast<props::TextFieldPatch>(&patch)) {
        if (const auto* text = std::get_if<props::TextFieldPatch::Text>(&p->value))
            probe.text = text->text;
        else if (const auto* enabled = std::get_if<props::TextFieldPatch::Enabled>(&p->value))
            probe.enabled = enabled->enabled;
    } else if (const auto* p = std::any_cast<props::ProgressPatch>(&patch)) {
        if (std::holds_alternative<props::ProgressPatch::Indeterminate>(p->value)) {
            probe.flag = true;
            probe.value = 0;
        } else if (const auto* value = std::get_if<props::ProgressPatch::Value>(&p->value)) {
            probe.flag = false;
            probe.value = value->value;
        }
    } else if (const auto* p = std::any_cast<props::NavMenuPatch>(&patch)) {
        if (const auto* select = std::get_if<props::NavMenuPatch::Select>(&p->value)) {
            probe.selected = select->index ? static_cast<std::int64_t>(*select->index) : -1;
            probe.value = static_cast<double>(probe.selected);
        }
    }
}

} // namespace zub_core::tree
