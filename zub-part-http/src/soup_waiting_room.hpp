#pragma once

// Connectivity: exchanges that wait for the network are held here until it
// is there.

#include <memory>
#include <utility>
#include <vector>

#include <zub_base/unique_function.hpp>

#include "soup_exchange.hpp"
#include "soup_network.hpp"

namespace zub_part_http::soup_exchange {

// The exchanges that wait for the network, each with what sends it; loop
// thread only. The network is watched only while one waits.
struct WaitingRoom {
    std::shared_ptr<Network> network;
    std::vector<std::pair<ExchangeRef, zub_base::UniqueFunction<void()>>> held;
    std::shared_ptr<void> watch;

    // Sends every held exchange once the network is there.
    void release()
    {
        if (held.empty() || !network->reachable())
            return;
        auto going = std::move(held);
        held.clear();
        watch.reset();
        for (auto& [x, send] : going)
            if (x->waiting_for_network) {
                x->waiting_for_network = false;
                send();
            }
    }
    void hold(const std::shared_ptr<WaitingRoom>& self, const ExchangeRef& x, zub_base::UniqueFunction<void()> send)
    {
        x->waiting_for_network = true;
        held.emplace_back(x, std::move(send));
        if (watch)
            return;
        auto changed = [loop = std::weak_ptr<soup::Loop>(x->loop), room = std::weak_ptr<WaitingRoom>(self)] {
            if (auto l = loop.lock())
                l->invoke([room] {
                    if (auto r = room.lock())
                        r->release();
                });
        };
        watch = network->watch(changed);
        // It may have come between the first look and the watch.
        if (network->reachable())
            changed();
    }
    // A held exchange that ends before the network comes.
    void drop(const ExchangeRef& x, HttpError why)
    {
        if (!x->waiting_for_network)
            return;
        x->waiting_for_network = false;
        std::erase_if(held, [&](const auto& entry) { return entry.first == x; });
        if (held.empty())
            watch.reset();
        x->finish(std::move(why));
    }
};

} // namespace zub_part_http::soup_exchange
