// The recorder: one per thread, borrowed for the length of each operation.

#include <zub_script/record.hpp>

#include <cstdio>
#include <sstream>
#include <system_error>

#include <zub_base/borrow_cell.hpp>
#include <zub_base/log.hpp>
#include <zub_base/quote.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/a11y.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_script/helpers.hpp>
#include <zub_script_protocol/format.hpp>
#include <zub_script_protocol/script.hpp>
#include <zub_url/url.hpp>

namespace zub_script::record {

namespace ops = zub_script_protocol::ops;
namespace ev = zub_spec::events;

namespace {

struct Recorder {
    std::vector<Step> steps;
    std::vector<Label> labels;
    std::optional<std::uint64_t> input_gen;
    std::string exclude;
    std::optional<std::string> last_press;
    std::optional<std::filesystem::path> path;
    std::optional<zub_reactive::Signal<std::string>> target;
    bool recording = false;
    bool logging_actions = false;

    // Replaces the last step when it is the same action on the same element.
    void push(Step step, Label label)
    {
        if (!steps.empty() && merges(steps.back(), step)) {
            steps.back() = std::move(step);
            labels.back() = std::move(label);
            return;
        }
        steps.push_back(std::move(step));
        labels.push_back(std::move(label));
    }

    // A failed write is said and tried again at the next change.
    void flush() const
    {
        if (!target && !path)
            return;
        std::string text = annotate_yaml(steps, labels);
        if (target)
            target->set(text);
        if (path)
            if (auto written = zub_base::write_file_atomically(*path, text, zub_base::FileMode::Private);
                written.is_error())
                ZUB_ERROR("zub_script", "zub-script: the recording cannot be written to {}: {}", path->string(),
                          std::system_category().message(written.error().code));
    }

    static bool merges(const Step& last, const Step& next)
    {
        if (last.get_if<ops::Navigate>() && next.get_if<ops::Navigate>())
            return true;
        if (const auto* a = last.get_if<ops::Select>(); a && next.get_if<ops::Select>())
            return a->id == next.get_if<ops::Select>()->id;
        if (const auto* a = last.get_if<ops::Toggle>(); a && next.get_if<ops::Toggle>())
            return a->id == next.get_if<ops::Toggle>()->id;
        if (const auto* a = last.get_if<ops::Input>(); a && next.get_if<ops::Input>())
            return a->id == next.get_if<ops::Input>()->id;
        return false;
    }
};

zub_base::BorrowCell<Recorder>& rec()
{
    thread_local zub_base::BorrowCell<Recorder> cell;
    return cell;
}

template <class T>
zub_reactive::Signal<T> global_signal(std::optional<zub_reactive::Signal<T>>& slot, T initial)
{
    if (!slot || !slot->is_live())
        slot = zub_reactive::Signal<T>::global(std::move(initial));
    return *slot;
}

zub_reactive::Signal<bool> flag_signal()
{
    thread_local std::optional<zub_reactive::Signal<bool>> slot;
    return global_signal(slot, false);
}

zub_reactive::Signal<std::uint64_t> version_signal()
{
    thread_local std::optional<zub_reactive::Signal<std::uint64_t>> slot;
    return global_signal<std::uint64_t>(slot, 0);
}

void bump_version()
{
    auto v = version_signal();
    v.set(v.get_untracked() + 1);
}

void install_observers()
{
    zub_core::tree::set_event_observer(zub_core::tree::EventObserver(&on_event));
    zub_core::nav::set_nav_observer(zub_core::nav::NavObserver(&on_nav));
}

void remove_observers()
{
    zub_core::tree::set_event_observer({});
    zub_core::nav::set_nav_observer({});
}

// A tap or a selection whose navigation may replace it in the script.
bool causes_navigation(const Step& step)
{
    return step.get_if<ops::Tap>() || step.get_if<ops::Select>() || step.get_if<ops::Toggle>();
}

std::optional<Step> step_for(const std::string& id, const zub_spec::Event& event, bool secure)
{
    // A middle click has no step of its own: it is not recorded as a tap.
    if (const auto* tap = event.get_if<ev::Tap>(); tap && tap->button != 1)
        return std::nullopt;
    if (event.is<ev::Pressed>() || event.is<ev::Tap>())
        return Step(ops::Tap { id, zub_script_protocol::IfAbsent::Fail, 1, std::nullopt, {} });
    if (const auto* e = event.get_if<ev::TextChanged>())
        // An address typed with a password keeps it out of the script and the echo.
        return Step(ops::Input { id, secure ? std::string(REDACTED) : zub_url::without_password(e->text), std::nullopt,
                                 std::nullopt });
    // Enter in a field: without it a typed address would replay without being opened.
    if (event.is<ev::Submitted>())
        return Step(ops::Submit { id });
    if (const auto* e = event.get_if<ev::ValueCommitted>())
        return Step(ops::SetValue { id, e->value });
    if (const auto* e = event.get_if<ev::Selected>())
        return Step(ops::Select { id, static_cast<std::int64_t>(e->index), zub_script_protocol::IfAbsent::Fail });
    // A toggle replays through the toggle step, which sends the toggle event itself.
    if (const auto* e = event.get_if<ev::Toggled>())
        return Step(ops::Toggle { id, e->on });
    if (const auto* e = event.get_if<ev::Activated>())
        return Step(ops::Activate { id, static_cast<std::uint64_t>(e->row) });
    return std::nullopt;
}

// A field named by its text is named by the text the change leaves in it:
// the field shows that only once the event has been handled.
Label label_for(zub_spec::NodeId node, const zub_spec::Event& event, bool secure)
{
    const auto* changed = event.get_if<ev::TextChanged>();
    if (changed && !secure) {
        const RNode key = RNode::from_id(node);
        const bool named = zub_core::tree::try_with_tree([key](zub_core::tree::TreeOps& tree) {
                               auto a11y = tree.node_a11y(key);
                               return a11y && a11y->label && !a11y->label->empty();
                           }).value_or(false);
        // The label is the text the step records, so without a password either.
        if (!named)
            return changed->text.empty() ? Label() : Label(zub_url::without_password(changed->text));
    }
    return zub_core::tree::label_of(node).value_or(std::nullopt);
}

// An action item of a menu and the titles of the submenus around it.
struct FoundItem {
    zub_spec::MenuItem::Item item;
    std::vector<std::string> path;
};

bool find_item(const std::vector<zub_spec::MenuItem>& items, std::uint64_t action, std::vector<std::string>& path,
               std::optional<FoundItem>& found)
{
    for (const auto& entry : items) {
        if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&entry.value)) {
            path.push_back(sub->title);
            if (find_item(sub->children, action, path, found))
                return true;
            path.pop_back();
        } else if (const auto* item = std::get_if<zub_spec::MenuItem::Item>(&entry.value); item && item->action == action) {
            found = FoundItem { *item, path };
            return true;
        }
    }
    return false;
}

std::optional<FoundItem> item_with_action(const std::vector<zub_spec::MenuItem>& items, std::uint64_t action)
{
    std::vector<std::string> path;
    std::optional<FoundItem> found;
    find_item(items, action, path, found);
    return found;
}

// A chosen menu action as the step that chooses it again: a menu-bar item by
// its id, else its role's key, else its title under its submenus; an item of
// an element's context or button menu by that element and the item's id or
// title. Action ids are numbered anew in every run, so none is recorded.
std::optional<std::pair<Step, Label>> menu_step_for(std::uint64_t command)
{
    const std::uint64_t action = zub_core::toolbar::resolve_slot(command);
    auto optional_path = [](std::vector<std::string> path) {
        return path.empty() ? std::nullopt : std::optional<zub_script_protocol::Texts>(std::move(path));
    };
    if (auto found = item_with_action(zub_core::menu::app_menu_model(), action)) {
        ops::Menu step;
        if (found->item.id) {
            step.id = found->item.id;
        } else if (auto key = found->item.role ? role_key(*found->item.role) : std::nullopt) {
            step.key = std::string(*key);
        } else {
            step.item = found->item.title;
            step.path = optional_path(std::move(found->path));
        }
        return std::pair { Step(std::move(step)), Label(found->item.title) };
    }
    auto owner = zub_core::tree::menu_owner_of(action);
    if (!owner)
        return std::nullopt;
    std::optional<std::string> id = zub_core::tree::id_of(owner->node);
    auto found = item_with_action(owner->items, action);
    if (!id || !found)
        return std::nullopt;
    ops::ContextMenu step;
    step.id = *id;
    if (found->item.id)
        step.item_id = found->item.id;
    else
        step.item = found->item.title;
    step.path = optional_path(std::move(found->path));
    return std::pair { Step(std::move(step)), Label(found->item.title) };
}

// Whitespace runs become one space.
std::string collapsed(std::string_view text)
{
    std::istringstream words { std::string(text) };
    std::string word, out;
    while (words >> word) {
        if (!out.empty())
            out += ' ';
        out += word;
    }
    return out;
}

std::optional<std::string_view> anchor_key(const Step& step)
{
    if (step.get_if<ops::WaitFor>() || step.get_if<ops::Tap>() || step.get_if<ops::Input>()
        || step.get_if<ops::Activate>() || step.get_if<ops::Select>() || step.get_if<ops::Toggle>()
        || step.get_if<ops::Submit>() || step.get_if<ops::ContextMenu>())
        return "id:";
    if (const auto* menu = step.get_if<ops::Menu>())
        return menu->id ? "id:" : menu->key ? "key:" : "item:";
    if (step.get_if<ops::Navigate>())
        return "route:";
    return std::nullopt;
}

} // namespace

void start() { start_common(std::nullopt, std::nullopt); }
void start_into(zub_reactive::Signal<std::string> target) { start_common(std::nullopt, target); }
void start_to_file(std::filesystem::path path) { start_common(std::move(path), std::nullopt); }

void start_common(std::optional<std::filesystem::path> path, std::optional<zub_reactive::Signal<std::string>> target)
{
    {
        auto r = rec().borrow_mut("the recorder");
        if (!r->recording) {
            r->steps.clear();
            r->labels.clear();
            r->input_gen.reset();
            r->target.reset();
            r->path.reset();
            r->recording = true;
        }
        if (target)
            r->target = target;
        if (path)
            r->path = std::move(path);
        r->flush();
    }
    install_observers();
    flag_signal().set(true);
    bump_version();
}

void stop()
{
    bool logging = false;
    {
        auto r = rec().borrow_mut("the recorder");
        r->recording = false;
        logging = r->logging_actions;
    }
    if (!logging)
        remove_observers();
    flag_signal().set(false);
}

void clear()
{
    {
        auto r = rec().borrow_mut("the recorder");
        r->steps.clear();
        r->labels.clear();
        r->input_gen.reset();
        r->flush();
    }
    bump_version();
}

zub_base::Result<void, zub_base::IoError> save(const std::filesystem::path& path)
{
    return zub_base::write_file_atomically(path, script(), zub_base::FileMode::Private);
}

std::string script() { return zub_script_protocol::format::steps_to_yaml(steps()); }

std::vector<Step> steps() { return rec().borrow("the recorder")->steps; }

void exclude_prefix(std::string prefix) { rec().borrow_mut("the recorder")->exclude = std::move(prefix); }

bool is_excluded(const std::optional<std::string>& id, std::string_view prefix)
{
    return id && !prefix.empty() && std::string_view(*id).substr(0, prefix.size()) == prefix;
}

void log_actions(bool on)
{
    bool recording = false;
    {
        auto r = rec().borrow_mut("the recorder");
        r->logging_actions = on;
        recording = r->recording;
    }
    if (on)
        install_observers();
    else if (!recording)
        remove_observers();
}

bool is_recording() { return rec().borrow("the recorder")->recording; }
bool is_logging_actions() { return rec().borrow("the recorder")->logging_actions; }
bool is_observing()
{
    auto r = rec().borrow("the recorder");
    return r->recording || r->logging_actions;
}
zub_reactive::Signal<bool> recording_signal() { return flag_signal(); }
zub_reactive::Signal<std::uint64_t> version() { return version_signal(); }

void on_event(zub_spec::NodeId node, const zub_spec::Event& event)
{
    if (!is_observing())
        return;
    if (const auto* command = event.get_if<ev::MenuCommand>(); command && node.is_none()) {
        on_menu_command(command->action);
        return;
    }
    std::optional<std::string> id = zub_core::tree::id_of(node);
    if (!id)
        return;
    const bool secure = event.is<ev::TextChanged>() && zub_core::tree::is_secure_field(node);
    std::optional<Step> step = step_for(*id, event, secure);
    if (!step)
        return;
    Label label = label_for(node, event, secure);
    {
        auto r = rec().borrow_mut("the recorder");
        const bool tap_gesture = event.is<ev::Tap>();
        if (is_excluded(id, r->exclude)) {
        } else if (tap_gesture && r->last_press == id) {
            // The gesture that follows a press of the same element is that press.
        } else {
            if (event.is<ev::Pressed>())
                r->last_press = id;
            else
                r->last_press.reset();
            echo_action(*step, label, r->recording);
            if (r->recording) {
                const bool navigates = causes_navigation(*step);
                r->push(std::move(*step), std::move(label));
                if (navigates)
                    r->input_gen = zub_core::tree::pump_generation();
                else
                    r->input_gen.reset();
                r->flush();
            }
        }
    }
    bump_version();
}

void on_menu_command(std::uint64_t action)
{
    auto chosen = menu_step_for(action);
    if (!chosen)
        return;
    auto& [step, label] = *chosen;
    {
        auto r = rec().borrow_mut("the recorder");
        const std::optional<std::string> id = step.element_references().empty()
            ? std::nullopt
            : std::optional<std::string>(step.element_references().front());
        if (!is_excluded(id, r->exclude)) {
            r->last_press.reset();
            echo_action(step, label, r->recording);
            if (r->recording) {
                r->push(std::move(step), std::move(label));
                r->input_gen.reset();
                r->flush();
            }
        }
    }
    bump_version();
}

void on_nav(std::string_view route, std::optional<std::string_view> label_view)
{
    if (!is_observing())
        return;
    Step step = ops::Navigate { std::string(route) };
    Label label = label_view ? Label(std::string(*label_view)) : std::nullopt;
    {
        auto r = rec().borrow_mut("the recorder");
        if (r->recording && !label) {
            // A change the pump merely notices follows from the input just
            // recorded (a page's sign-in shown, a tab's page gone); replaying
            // that input brings it again, while a navigate step for it would
            // ask the levels for a route none of them may take.
            echo_action(step, label, true);
        } else if (r->recording) {
            const std::uint64_t now = zub_core::tree::pump_generation();
            const bool replace = r->input_gen && (now > *r->input_gen ? now - *r->input_gen : 0) <= 1
                && !r->steps.empty() && causes_navigation(r->steps.back());
            echo_action(step, label, true);
            if (replace) {
                r->steps.back() = std::move(step);
                r->labels.back() = std::move(label);
            } else {
                r->push(std::move(step), std::move(label));
            }
            r->input_gen.reset();
            r->flush();
        } else {
            echo_action(step, label, false);
        }
    }
    bump_version();
}

std::optional<std::string> echo_line(const Step& step, const Label& label, bool recording)
{
    namespace fmt_ = zub_script_protocol::format;
    std::string text;
    if (const auto* s = step.get_if<ops::Tap>())
        text = "tap " + s->id;
    else if (const auto* s = step.get_if<ops::Input>())
        text = "input " + s->id + " = " + fmt_::quoted(s->text.value_or(""));
    else if (const auto* s = step.get_if<ops::SetValue>())
        text = "set_value " + s->id + " = " + fmt_::number(s->value);
    else if (const auto* s = step.get_if<ops::Activate>())
        text = "activate " + s->id + " = " + std::to_string(s->index);
    else if (const auto* s = step.get_if<ops::Select>())
        text = "select " + s->id + " = " + std::to_string(s->index);
    else if (const auto* s = step.get_if<ops::Submit>())
        text = "submit " + s->id;
    else if (const auto* s = step.get_if<ops::Toggle>())
        text = "toggle " + s->id + " = " + std::string(fmt_::boolean(s->value.value_or(false)));
    else if (const auto* s = step.get_if<ops::Menu>())
        text = "menu " + s->id.value_or(s->key.value_or(s->item.value_or("")));
    else if (const auto* s = step.get_if<ops::ContextMenu>())
        text = "context_menu " + s->id + " ▸ " + s->item_id.value_or(s->item.value_or(""));
    else if (const auto* s = step.get_if<ops::Navigate>())
        text = "navigate → " + (s->route.empty() ? std::string("/") : s->route);
    else if (const auto* s = step.get_if<ops::NavBack>())
        text = s->native ? "nav_back: { native: true }" : "nav_back";
    else
        return std::nullopt;
    std::string line = (recording ? "zub record ▸ " : "zubscript ▸ ") + text;
    // The label as it reads: only the typed text above is escaped.
    if (label)
        line += "  \"" + collapsed(*label) + "\"";
    return line;
}

void echo_action(const Step& step, const Label& label, bool recording)
{
    if (auto line = echo_line(step, label, recording)) {
        std::fputs((*line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

std::string annotate_yaml(const std::vector<Step>& steps, const std::vector<Label>& labels)
{
    const std::string text = zub_script_protocol::format::steps_to_yaml(steps);
    std::string out;
    std::ptrdiff_t step = -1;
    bool annotated = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("- ", 0) == 0) {
            ++step;
            annotated = false;
        }
        out += line;
        const auto index = static_cast<std::size_t>(step);
        if (!annotated && step >= 0 && index < steps.size() && index < labels.size() && labels[index]) {
            if (auto key = anchor_key(steps[index])) {
                std::string_view trimmed = line;
                trimmed.remove_prefix(std::min(trimmed.find_first_not_of(" \t"), trimmed.size()));
                if (trimmed.substr(0, key->size()) == *key) {
                    std::string clean = collapsed(*labels[index]);
                    std::erase(clean, '"');
                    out += " # \"" + clean + "\"";
                    annotated = true;
                }
            }
        }
        out += '\n';
    }
    return out;
}

} // namespace zub_script::record
