#include <zub_model/undo.hpp>

#include <unordered_map>

#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_model {

struct UndoInner {
    UndoInner(zub_reactive::Signal<bool> cu, zub_reactive::Signal<bool> cr, zub_reactive::Signal<std::string> ut,
              zub_reactive::Signal<std::string> rt)
        : can_undo(cu), can_redo(cr), undo_title(ut), redo_title(rt)
    {
    }
    zub_reactive::Signal<bool> can_undo;
    zub_reactive::Signal<bool> can_redo;
    zub_reactive::Signal<std::string> undo_title;
    zub_reactive::Signal<std::string> redo_title;
    std::size_t limit = 1;
    std::deque<UndoUnit> undo;
    std::vector<UndoUnit> redo;
    std::vector<Change> pending;
    const char* group_title = nullptr;
    std::size_t depth = 0;
    std::unordered_map<std::uint64_t, StoreOps> stores;
    zub_base::SharedFunction<std::string(const char*)> title_fn;
    std::optional<std::uint64_t> sink_id;
    std::optional<ContextHook> context_hook;
    int applying = 0; // 1 while undoing, 2 while redoing

    ~UndoInner()
    {
        if (sink_id)
            remove_change_sink(*sink_id);
        want_values_standing(false);
    }
};

std::string default_undo_title(const char* title)
{
    std::string out = title ? title : "";
    for (char& c : out)
        if (c == '-' || c == '_')
            c = ' ';
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

namespace {

std::optional<std::size_t> position_in(const SharedValue& value)
{
    if (const std::size_t* p = value_as<std::size_t>(value))
        return *p;
    return std::nullopt;
}

} // namespace

UndoStack UndoStack::create(std::size_t limit)
{
    // The signals live in a detached scope: no caller's scope owns or disposes them.
    zub_reactive::Scope scope = zub_reactive::Scope::detached();
    auto inner = scope.enter([] {
        return std::make_shared<UndoInner>(zub_reactive::Signal<bool>::create(false), zub_reactive::Signal<bool>::create(false),
                                           zub_reactive::Signal<std::string>::create(std::string()),
                                           zub_reactive::Signal<std::string>::create(std::string()));
    });
    inner->limit = limit < 1 ? 1 : limit;
    inner->title_fn = [](const char* title) { return default_undo_title(title); };
    want_values_standing(true);

    std::weak_ptr<UndoInner> weak = inner;
    inner->sink_id = install_change_sink([weak](const Change& change) {
        if (auto strong = weak.lock())
            UndoStack(strong).capture(change);
    });
    zub_reactive::on_turn_end([weak] {
        if (auto strong = weak.lock(); strong && strong->depth == 0)
            UndoStack(strong).seal();
    });
    return UndoStack(std::move(inner));
}

void UndoStack::register_store(std::uint64_t key, StoreOps ops) { m_inner->stores[key] = std::move(ops); }

void UndoStack::capture(const Change& change)
{
    UndoInner& s = *m_inner;
    if (s.applying != 0 || change.author)
        return;
    if (change.components.empty() || !s.stores.count(change.components[0]))
        return;
    if (change.components.size() == 1) {
        clear();
        return;
    }
    if (change.components[1] == COLLECTION_KEY)
        return;
    if (change.op == Op::Set && change.components.size() >= 3 && !change.prior)
        return;
    Change kept = change;
    kept.author = nullptr;
    s.pending.push_back(std::move(kept));
}

void UndoStack::seal()
{
    UndoInner& s = *m_inner;
    if (s.pending.empty())
        return;
    UndoUnit unit;
    unit.changes = std::move(s.pending);
    s.pending.clear();
    if (s.group_title) {
        unit.title = s.group_title;
        s.group_title = nullptr;
    } else {
        unit.title = unit.changes.front().label;
    }
    if (s.context_hook && s.context_hook->capture)
        unit.context = s.context_hook->capture();
    s.undo.push_back(std::move(unit));
    while (s.undo.size() > s.limit)
        s.undo.pop_front();
    s.redo.clear();
    refresh();
}

namespace {

// Marks the stack as replaying for as long as it lives. A replay that throws
// (an applier, or a change sink behind a store write) still clears the mark,
// so later changes are captured again, and hands the unit back to the list
// it came from, so the history keeps it; the exception goes on to the caller.
template <class List>
class Replay {
public:
    Replay(int& applying, int mode, UndoUnit& unit, List& origin) : m_applying(applying), m_unit(unit), m_origin(origin)
    {
        m_applying = mode;
    }
    ~Replay()
    {
        m_applying = 0;
        if (!m_done)
            m_origin.push_back(std::move(m_unit));
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    void done() { m_done = true; }

private:
    int& m_applying;
    UndoUnit& m_unit;
    List& m_origin;
    bool m_done = false;
};

} // namespace

bool UndoStack::undo()
{
    UndoInner& s = *m_inner;
    if (s.depth > 0)
        return false;
    seal();
    if (s.undo.empty())
        return false;
    UndoUnit unit = std::move(s.undo.back());
    s.undo.pop_back();
    {
        Replay replay(s.applying, 1, unit, s.undo);
        with_author("undo", [&] {
            zub_reactive::batch([&] {
                for (auto it = unit.changes.rbegin(); it != unit.changes.rend(); ++it)
                    apply(*it, true);
            });
        });
        replay.done();
    }
    s.redo.push_back(std::move(unit));
    restore_context();
    refresh();
    return true;
}

bool UndoStack::redo()
{
    UndoInner& s = *m_inner;
    if (s.depth > 0 || s.redo.empty())
        return false;
    UndoUnit unit = std::move(s.redo.back());
    s.redo.pop_back();
    {
        Replay replay(s.applying, 2, unit, s.redo);
        with_author("redo", [&] {
            zub_reactive::batch([&] {
                for (const Change& c : unit.changes)
                    apply(c, false);
            });
        });
        replay.done();
    }
    s.undo.push_back(std::move(unit));
    restore_context();
    refresh();
    return true;
}

void UndoStack::apply(const Change& change, bool backwards)
{
    if (change.components.size() < 2)
        return;
    auto it = m_inner->stores.find(change.components[0]);
    if (it == m_inner->stores.end())
        return;
    StoreOps ops = it->second; // copies share the appliers; the map may change meanwhile
    std::uint64_t handle = change.components[1];
    switch (change.op) {
    case Op::Set: {
        const SharedValue& v = backwards ? change.prior : change.value;
        if (v)
            ops.set(handle, change.label, v);
        break;
    }
    case Op::Insert:
        if (backwards)
            ops.remove(handle);
        else if (change.value)
            ops.insert(handle, change.value, position_in(change.prior));
        break;
    case Op::Delete:
        if (!backwards)
            ops.remove(handle);
        else if (change.prior)
            ops.insert(handle, change.prior, position_in(change.value));
        break;
    case Op::Move:
        if (auto pos = position_in(backwards ? change.prior : change.value))
            ops.move(handle, *pos);
        break;
    }
}

void UndoStack::clear()
{
    m_inner->undo.clear();
    m_inner->redo.clear();
    m_inner->pending.clear();
    refresh();
}

void UndoStack::refresh()
{
    UndoInner& s = *m_inner;
    s.can_undo.set_if_changed(!s.undo.empty());
    s.undo_title.set_if_changed(s.undo.empty() ? std::string() : s.title_fn(s.undo.back().title));
    s.can_redo.set_if_changed(!s.redo.empty());
    s.redo_title.set_if_changed(s.redo.empty() ? std::string() : s.title_fn(s.redo.back().title));
}

UndoGroup UndoStack::begin_group(const char* title)
{
    if (m_inner->depth == 0) {
        seal();
        m_inner->group_title = title;
    }
    ++m_inner->depth;
    return UndoGroup(m_inner);
}

UndoGroup::~UndoGroup()
{
    if (!m_inner || m_inner->depth == 0)
        return;
    if (--m_inner->depth == 0) {
        UndoStack(m_inner).seal();
        m_inner->group_title = nullptr;
    }
}

UndoCheckpoint UndoStack::checkpoint() const { return { m_inner->undo, m_inner->redo, m_inner->pending }; }

void UndoStack::restore_checkpoint(const UndoCheckpoint& checkpoint)
{
    m_inner->undo = checkpoint.undo;
    m_inner->redo = checkpoint.redo;
    m_inner->pending = checkpoint.pending;
    refresh();
}

void UndoStack::restore_context()
{
    UndoInner& s = *m_inner;
    if (!s.context_hook)
        return;
    SharedValue context = s.undo.empty() ? s.context_hook->base : s.undo.back().context;
    if (context && s.context_hook->restore)
        s.context_hook->restore(context);
}

void UndoStack::set_context_hook(ContextHook hook) { m_inner->context_hook = std::move(hook); }
void UndoStack::set_title_fn(zub_base::SharedFunction<std::string(const char*)> title_fn) { m_inner->title_fn = std::move(title_fn); }

zub_reactive::Signal<bool> UndoStack::can_undo() const { return m_inner->can_undo; }
zub_reactive::Signal<bool> UndoStack::can_redo() const { return m_inner->can_redo; }
zub_reactive::Signal<std::string> UndoStack::undo_title() const { return m_inner->undo_title; }
zub_reactive::Signal<std::string> UndoStack::redo_title() const { return m_inner->redo_title; }
std::size_t UndoStack::undo_count() const { return m_inner->undo.size(); }
std::size_t UndoStack::redo_count() const { return m_inner->redo.size(); }
std::size_t UndoStack::pending_count() const { return m_inner->pending.size(); }

} // namespace zub_model
