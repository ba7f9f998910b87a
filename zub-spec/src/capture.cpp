#include <zub_spec/capture.hpp>

#include <mutex>
#include <vector>

namespace zub_spec::capture {

namespace {

struct Holds {
    std::mutex mutex;
    std::vector<Hold> list;
};

Holds& holds()
{
    static auto* instance = new Holds; // leaked: see placeholder.cpp
    return *instance;
}

} // namespace

void register_hold(Hold hold)
{
    auto& h = holds();
    std::lock_guard lock(h.mutex);
    h.list.push_back(std::move(hold));
}

bool holds_settled()
{
    std::vector<Hold> copy;
    {
        auto& h = holds();
        std::lock_guard lock(h.mutex);
        copy = h.list;
    }
    for (const auto& hold : copy) {
        if (!hold())
            return false;
    }
    return true;
}

bool Fence::begin(std::uint32_t id)
{
    if (m_armed && m_id == id)
        return false;
    m_slot = Pending {};
    m_armed = true;
    m_id = id;
    return true;
}

void Fence::complete(std::uint32_t id, std::string result)
{
    if (!m_armed || m_id != id || !std::holds_alternative<Pending>(m_slot))
        return;
    m_slot = std::move(result);
}

} // namespace zub_spec::capture
