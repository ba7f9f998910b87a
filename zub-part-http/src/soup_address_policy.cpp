#include "soup_address_policy.hpp"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_url/host_scope.hpp>

namespace zub_part_http {

namespace {

constexpr const char* REFUSED = "zub-refused-address";

struct StandIns {
    std::mutex mutex;
    std::multiset<std::string> addresses;
};

StandIns& stand_ins()
{
    static StandIns* s = new StandIns;
    return *s;
}

bool stands_in(const std::string& address)
{
    StandIns& s = stand_ins();
    std::lock_guard lock(s.mutex);
    return s.addresses.contains(address);
}

// "127.0.0.1:8080", "[::1]:8080"
std::string address_text(GInetSocketAddress* address)
{
    zub_base::OwnedString ip(g_inet_address_to_string(g_inet_socket_address_get_address(address)));
    std::string host = g_inet_address_get_family(g_inet_socket_address_get_address(address)) == G_SOCKET_FAMILY_IPV6
        ? "[" + std::string(ip.get()) + "]"
        : std::string(ip.get());
    return host + ":" + std::to_string(g_inet_socket_address_get_port(address));
}

void on_network_event(SoupMessage* message, GSocketClientEvent event, GIOStream* connection, gpointer)
{
    if (event != G_SOCKET_CLIENT_CONNECTING || !G_IS_SOCKET_CONNECTION(connection))
        return;
    GSocketConnection* socket = G_SOCKET_CONNECTION(connection);
    auto remote = zub_base::adopt_object(g_socket_connection_get_remote_address(socket, nullptr));
    // Through a proxy the proxy reaches the host, by its name: nothing here to decide on.
    if (!remote || !G_IS_INET_SOCKET_ADDRESS(remote.get()) || G_IS_PROXY_ADDRESS(remote.get()))
        return;
    auto* inet = G_INET_SOCKET_ADDRESS(remote.get());
    zub_base::OwnedString ip(g_inet_address_to_string(g_inet_socket_address_get_address(inet)));
    if (zub_url::host_scope(ip.get()) == zub_url::HostScope::Public || stands_in(address_text(inet)))
        return;
    const char* host = g_uri_get_host(soup_message_get_uri(message));
    std::string why
        = std::string(host ? host : "") + " is at " + ip.get() + ", which is on this machine or a local network";
    g_object_set_data_full(G_OBJECT(message), REFUSED, g_strdup(why.c_str()), g_free);
    // Closed before it connects: no packet goes to that address.
    g_socket_close(g_socket_connection_get_socket(socket), nullptr);
}

} // namespace

namespace soup {

void confine_to_public(SoupMessage* message)
{
    // A connection kept from another exchange was never decided on for this one.
    soup_message_add_flags(message, SOUP_MESSAGE_NEW_CONNECTION);
    g_signal_connect(message, "network-event", G_CALLBACK(on_network_event), nullptr);
}

std::optional<HttpError> refused_address(SoupMessage* message)
{
    const auto* why = static_cast<const char*>(g_object_get_data(G_OBJECT(message), REFUSED));
    if (!why)
        return std::nullopt;
    return HttpError::message(why);
}

} // namespace soup

namespace testing {

std::shared_ptr<void> count_as_public(std::string address)
{
    struct Counted {
        std::string address;
        ~Counted()
        {
            StandIns& s = stand_ins();
            std::lock_guard lock(s.mutex);
            if (auto it = s.addresses.find(address); it != s.addresses.end())
                s.addresses.erase(it);
        }
    };
    StandIns& s = stand_ins();
    {
        std::lock_guard lock(s.mutex);
        s.addresses.insert(address);
    }
    return std::make_shared<Counted>(std::move(address));
}

} // namespace testing

} // namespace zub_part_http
