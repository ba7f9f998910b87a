#include <zub_model/change.hpp>

#include <algorithm>

#include <fmt/core.h>

#include <zub_model/path.hpp>
#include <zub_model/store.hpp>

namespace zub_model {

namespace {

struct ChangeState {
    std::vector<std::pair<std::uint64_t, ChangeSink>> sinks;
    std::uint64_t next_sink = 1;
    const char* current_author = nullptr;
    std::optional<std::vector<Change>> recorder;
    std::uint32_t want_values_standing = 0;
    bool want_values = false;
    bool preview_write = false;
};

// A state byte tells a destroyed thread-local apart, so removing a sink
// during thread teardown does nothing.
enum class SlotState : std::uint8_t { Fresh, Alive, Destroyed };
thread_local SlotState t_slot_state = SlotState::Fresh;

struct ChangeSlot {
    ChangeState state;
    ChangeSlot() { t_slot_state = SlotState::Alive; }
    ~ChangeSlot() { t_slot_state = SlotState::Destroyed; }
};

ChangeState* state()
{
    if (t_slot_state == SlotState::Destroyed)
        return nullptr;
    thread_local ChangeSlot slot;
    return &slot.state;
}

} // namespace

std::string_view op_name(Op op)
{
    switch (op) {
    case Op::Set: return "Set";
    case Op::Insert: return "Insert";
    case Op::Delete: return "Delete";
    case Op::Move: return "Move";
    }
    return "?";
}

std::string Change::debug_text() const
{
    std::string comps;
    for (std::size_t i = 0; i < components.size(); ++i)
        comps += (i ? ", " : "") + std::to_string(components[i]);
    auto opt = [](bool present) { return present ? std::string("Some(..)") : std::string("None"); };
    return fmt::format("Change {{ components: [{}], label: \"{}\", op: {}, prior: {}, value: {}, author: {} }}", comps,
                       label, op_name(op), opt(prior != nullptr), opt(value != nullptr),
                       author ? fmt::format("Some(\"{}\")", author) : std::string("None"));
}

std::uint64_t install_change_sink(ChangeSink sink)
{
    ChangeState* s = state();
    if (!s)
        return 0; // thread teardown: nothing is fed any more
    std::uint64_t id = s->next_sink++;
    s->sinks.emplace_back(id, std::move(sink));
    return id;
}

void remove_change_sink(std::uint64_t id)
{
    ChangeState* s = state();
    if (!s)
        return;
    std::erase_if(s->sinks, [id](const auto& entry) { return entry.first == id; });
}

bool sinks_active()
{
    ChangeState* s = state();
    return s && !s->sinks.empty();
}

void feed_sinks(const Change& change)
{
    ChangeState* s = state();
    if (!s || s->sinks.empty())
        return;
    // A snapshot, so sinks may install or remove sinks while being fed.
    std::vector<ChangeSink> snapshot;
    snapshot.reserve(s->sinks.size());
    for (const auto& entry : s->sinks)
        snapshot.push_back(entry.second);
    for (const auto& sink : snapshot)
        sink(change);
}

const char* current_author()
{
    ChangeState* s = state();
    return s ? s->current_author : nullptr;
}

detail::AuthorScope::AuthorScope(const char* author)
    : m_previous(nullptr)
{
    if (ChangeState* s = state()) {
        m_previous = s->current_author;
        s->current_author = author;
    }
}

detail::AuthorScope::~AuthorScope()
{
    if (ChangeState* s = state())
        s->current_author = m_previous;
}

void want_values_standing(bool on)
{
    ChangeState* s = state();
    if (!s)
        return;
    if (on)
        ++s->want_values_standing;
    else if (s->want_values_standing > 0)
        --s->want_values_standing;
}

bool values_wanted()
{
    ChangeState* s = state();
    return s && (s->want_values || s->want_values_standing > 0);
}

bool previewing()
{
    ChangeState* s = state();
    return s && s->preview_write;
}

bool recording()
{
    ChangeState* s = state();
    return s && s->recorder.has_value();
}

void record_change(const Change& change)
{
    ChangeState* s = state();
    if (s && s->recorder)
        s->recorder->push_back(change);
}

void announce(const std::vector<std::uint64_t>& components, const char* label)
{
    announce_op(components, label, Op::Set);
}

void announce_op(const std::vector<std::uint64_t>& components, const char* label, Op op, SharedValue prior, SharedValue value)
{
    if (components.empty())
        return;
    // The deepest interned link: nothing can observe below the first missing one.
    NodeId node = NodeId::root();
    Path link { node, components.back() };
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        auto found = lookup({ node, components[i] });
        if (!found) {
            link = { node, components[i] };
            break;
        }
        node = *found;
        link = { node, components[i + 1] };
    }
    if (recording() || sinks_active()) {
        Change change;
        change.components = components;
        change.label = label;
        change.op = op;
        change.prior = std::move(prior);
        change.value = std::move(value);
        change.author = current_author();
        feed_sinks(change);
        record_change(change);
    }
    wake(link);
}

} // namespace zub_model
