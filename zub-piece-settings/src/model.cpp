#include <zub_piece_settings/model.hpp>

#include <algorithm>

#include <zub_core/tree/access.hpp>

#include "state.hpp"

namespace zub_piece_settings {

namespace detail {

namespace {

struct Slot {
    State state;
    bool alive = true;
    ~Slot() { alive = false; }
};

bool listed(const std::vector<const Provider*>& list, const Provider* provider)
{
    return std::find(list.begin(), list.end(), provider) != list.end();
}

} // namespace

State* state()
{
    thread_local Slot slot;
    return slot.alive ? &slot.state : nullptr;
}

std::vector<Group> resolve_groups(Preferences& description)
{
    // Linked, then run-time, then explicit providers, each record once.
    std::vector<const Provider*> providers;
    if (!description.only_explicit_providers) {
        for (const Provider* provider : linked_providers())
            if (!listed(providers, provider))
                providers.push_back(provider);
        if (State* s = state())
            for (const Provider* provider : s->runtime_providers)
                if (!listed(providers, provider))
                    providers.push_back(provider);
    }
    for (const Provider* provider : description.providers)
        if (!listed(providers, provider))
            providers.push_back(provider);

    // An excluded provider is not asked whether it is available.
    std::erase_if(providers, [&](const Provider* provider) {
        bool excluded = std::find(description.without.begin(), description.without.end(), provider->id) != description.without.end();
        return excluded || !provider->available();
    });

    // The providers' groups join the description's.
    std::vector<Group> groups = std::move(description.groups);
    for (const Provider* provider : providers) {
        if (provider->prepare)
            provider->prepare();
        Group built = provider->build();
        built.order_value = provider->order;
        groups.push_back(std::move(built));
    }

    // In their order, ties as registered.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.order_value < b.order_value; });
    return groups;
}

} // namespace detail

Predicate capability_predicate(zub_spec::Cap cap)
{
    return Predicate([cap] { return zub_core::tree::capability(cap) != zub_spec::Support::Unsupported; });
}

Group Group::row(Row added) &&
{
    if (sections.empty() || !sections.back().untitled())
        sections.emplace_back();
    sections.back().rows.push_back(std::move(added));
    return std::move(*this);
}

std::vector<const Provider*>& linked_providers()
{
    // Leaked: filled before the program starts and read until it ends.
    static auto* list = new std::vector<const Provider*>();
    return *list;
}

void register_provider(const Provider& provider)
{
    detail::State* s = detail::state();
    if (!s)
        return;
    if (std::find(s->runtime_providers.begin(), s->runtime_providers.end(), &provider) == s->runtime_providers.end())
        s->runtime_providers.push_back(&provider);
}

std::string resolve_text(const TextSource& text) { return text.resolve(); }

zub_base::SharedFunction<std::string()> text_source_fn(const TextSource& text)
{
    return [text] { return text.resolve(); };
}

} // namespace zub_piece_settings
