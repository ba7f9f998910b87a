#include <zub_spec/keys.hpp>

#include <cstdint>
#include <unordered_set>

namespace zub_spec::keys {

namespace {

struct Sets {
    std::unordered_set<std::uint64_t> handled;
    std::unordered_set<std::uint64_t> text;
    ~Sets();
};

// Trivially destructible, so it can still be read after the sets are gone at thread exit.
thread_local std::uint8_t sets_state = 0; // 0 not yet made, 1 alive, 2 destroyed

Sets::~Sets() { sets_state = 2; }

Sets* sets()
{
    if (sets_state == 2)
        return nullptr;
    thread_local Sets instance;
    sets_state = 1;
    return &instance;
}

} // namespace

bool mark(NodeId node)
{
    auto* s = sets();
    return s && s->handled.insert(node.value).second;
}

void mark_text(NodeId node)
{
    if (auto* s = sets())
        s->text.insert(node.value);
}

bool handled(NodeId node)
{
    auto* s = sets();
    return s && s->handled.contains(node.value);
}

bool text(NodeId node)
{
    auto* s = sets();
    return s && s->text.contains(node.value) && s->handled.contains(node.value);
}

void forget(NodeId node)
{
    if (auto* s = sets()) {
        s->handled.erase(node.value);
        s->text.erase(node.value);
    }
}

bool field_claims(NodeId node, std::string_view key, std::uint8_t modifiers)
{
    if (modifiers != 0)
        return false;
    if (key != "Escape" && key != "ArrowDown" && key != "ArrowUp")
        return false;
    return handled(node);
}

} // namespace zub_spec::keys
