#include <zub_model/path.hpp>

#include <unordered_map>

namespace zub_model {

namespace {

struct Slot {
    Path path;
    std::uint32_t generation = 0;
    std::uint32_t children = 0;
    std::uint32_t holds = 0;
    bool alive = false;
    bool pinned = false;
};

struct Interner {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
    std::unordered_map<Path, NodeId, PathHash> map;

    Interner()
    {
        Slot root;
        root.alive = true;
        root.pinned = true;
        slots.push_back(root);
    }

    Slot* current(NodeId id)
    {
        if (id.index >= slots.size())
            return nullptr;
        Slot& s = slots[id.index];
        if (!s.alive || s.generation != id.generation)
            return nullptr;
        return &s;
    }
};

Interner& nodes()
{
    thread_local Interner interner;
    return interner;
}

} // namespace

NodeId intern(const Path& path)
{
    auto& in = nodes();
    if (auto it = in.map.find(path); it != in.map.end())
        return it->second;
    std::uint32_t index;
    if (!in.free.empty()) {
        index = in.free.back();
        in.free.pop_back();
    } else {
        index = static_cast<std::uint32_t>(in.slots.size());
        in.slots.emplace_back();
    }
    Slot& slot = in.slots[index];
    slot.path = path;
    slot.alive = true;
    slot.children = 0;
    slot.holds = 0;
    NodeId id { index, slot.generation };
    in.map.emplace(path, id);
    if (!path.parent.is_root()) {
        if (Slot* parent = in.current(path.parent))
            ++parent->children;
    }
    return id;
}

std::optional<NodeId> lookup(const Path& path)
{
    auto& in = nodes();
    if (auto it = in.map.find(path); it != in.map.end())
        return it->second;
    return std::nullopt;
}

bool is_current(NodeId id) { return id.is_root() || nodes().current(id) != nullptr; }

Path path_of(NodeId id)
{
    if (Slot* s = nodes().current(id))
        return s->path;
    return {};
}

void pin(NodeId id)
{
    auto& in = nodes();
    if (id.index < in.slots.size())
        in.slots[id.index].pinned = true;
}

std::size_t interned_nodes()
{
    auto& in = nodes();
    std::size_t alive = 0;
    for (const Slot& s : in.slots)
        alive += s.alive ? 1 : 0;
    return alive - 1;
}

std::vector<Path> Path::chain() const
{
    auto& in = nodes();
    std::vector<Path> out { *this };
    NodeId node = parent;
    while (!node.is_root()) {
        Slot* s = in.current(node);
        if (!s)
            break;
        out.push_back(s->path);
        node = s->path.parent;
    }
    return out;
}

std::vector<std::uint64_t> Path::components() const
{
    std::vector<Path> links = chain();
    std::vector<std::uint64_t> out;
    out.reserve(links.size());
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        out.push_back(it->key);
    return out;
}

void interner::add_hold(NodeId id)
{
    if (Slot* s = nodes().current(id))
        ++s->holds;
}

void interner::drop_hold(NodeId id)
{
    if (Slot* s = nodes().current(id); s && s->holds > 0)
        --s->holds;
}

std::uint32_t interner::holds(NodeId id)
{
    Slot* s = nodes().current(id);
    return s ? s->holds : 0;
}

std::uint32_t interner::children(NodeId id)
{
    Slot* s = nodes().current(id);
    return s ? s->children : 0;
}

void interner::maybe_free(NodeId id)
{
    auto& in = nodes();
    for (;;) {
        if (id.index >= in.slots.size())
            return;
        Slot& s = in.slots[id.index];
        if (!s.alive || s.generation != id.generation || s.pinned || s.children != 0 || s.holds != 0)
            return;
        in.map.erase(s.path);
        s.alive = false;
        ++s.generation;
        in.free.push_back(id.index);
        NodeId parent_id = s.path.parent;
        if (parent_id.is_root())
            return;
        Slot* parent = in.current(parent_id);
        if (!parent || parent->children == 0)
            return;
        --parent->children;
        id = parent_id;
    }
}

} // namespace zub_model
