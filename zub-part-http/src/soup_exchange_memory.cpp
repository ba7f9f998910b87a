// What the transport's memory tier does for one exchange.

#include "soup_exchange_memory.hpp"

#include "soup_wire_reading.hpp"

#include <algorithm>
#include <string>

namespace zub_part_http::soup_exchange {

std::optional<std::variant<KeptResponse, HttpError>>
answer_from_memory(Exchange& x, const std::shared_ptr<MemoryCache>& memory, const Prepared& prepared)
{
    CachePolicy policy = cache_policy_of(prepared.cache_policy);
    bool keeps = memory && prepared.method == "GET";
    if (memory && prepared.method != "GET" && prepared.method != "HEAD" && prepared.method != "OPTIONS")
        memory->forget(prepared.url);
    if (keeps && policy != CachePolicy::Reload)
        if (auto kept = memory->lookup(prepared.url);
            kept && (policy != CachePolicy::Protocol || kept->fresh(now_time())))
            return std::move(*kept);
    if (policy == CachePolicy::CacheOnly)
        return HttpError::message("no response is kept for " + prepared.url);
    if (keeps) {
        x.memory = memory;
        x.keeping.emplace();
    }
    return std::nullopt;
}

void keep_piece(Exchange& x, const Bytes& piece)
{
    if (auto& keeping = x.keeping) {
        if (keeping->size() + piece.size() > x.memory->largest())
            keeping.reset();
        else
            keeping->insert(keeping->end(), piece.begin(), piece.end());
    }
}

void keep_whole(Exchange& x)
{
    if (!x.keeping)
        return;
    guint status = soup_message_get_status(x.message);
    event::Head head = head_of(x.message, x.stream);
    if (status <= 65535)
        x.memory->store(x.url, static_cast<std::uint16_t>(status), head.headers, std::move(head.url),
                        std::move(*x.keeping), now_time());
    x.keeping.reset();
}

event::Head head_of_kept(const KeptResponse& kept)
{
    event::Head head;
    head.status = kept.status;
    head.headers = kept.headers;
    head.url = kept.url;
    head.expected_length = kept.body->size();
    return head;
}

std::optional<Bytes> next_kept_piece(Exchange& x)
{
    const Bytes& body = *x.serving->body;
    if (x.served >= body.size())
        return std::nullopt;
    std::size_t n = std::min<std::size_t>(65536, body.size() - x.served);
    auto from = body.begin() + static_cast<std::ptrdiff_t>(x.served);
    x.served += n;
    return Bytes(from, from + static_cast<std::ptrdiff_t>(n));
}

} // namespace zub_part_http::soup_exchange
