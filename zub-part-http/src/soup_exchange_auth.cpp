// The challenges of an exchange, put to the client's handler.

#include "soup_exchange.hpp"

#include <zub_base/ascii.hpp>

namespace zub_part_http::soup_exchange {

namespace {

std::optional<Scheme> scheme_of(const char* name)
{
    std::string_view n = name ? name : "";
    using zub_base::ascii::equals_ignoring_case;
    if (equals_ignoring_case(n, "basic"))
        return Scheme { Scheme::Kind::Basic, {} };
    if (equals_ignoring_case(n, "digest"))
        return Scheme { Scheme::Kind::Digest, {} };
    if (equals_ignoring_case(n, "ntlm"))
        return Scheme { Scheme::Kind::Ntlm, {} };
    if (equals_ignoring_case(n, "negotiate"))
        return Scheme { Scheme::Kind::Negotiate, {} };
    return std::nullopt;
}

// libsoup answers HTTP authentication (Basic, Digest, NTLM, Negotiate); a
// client with a handler is asked for each challenge, and until it answers
// the message waits. Without one, or when the client answers anything but
// credentials or cancel, the challenge response stands.
gboolean on_authenticate(SoupMessage* message, SoupAuth* auth, gboolean, gpointer data)
{
    std::weak_ptr<Exchange> weak = *static_cast<std::weak_ptr<Exchange>*>(data);
    auto x = weak.lock();
    std::optional<Scheme> scheme = scheme_of(soup_auth_get_scheme_name(auth));
    if (!x || !x->ask_challenges || !scheme)
        return FALSE;
    GUri* uri = soup_message_get_uri(message);
    ChallengeQuestion question;
    question.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    int port = g_uri_get_port(uri);
    if (port < 0)
        port = std::string_view(g_uri_get_scheme(uri)) == "https" ? 443 : 80;
    question.port = static_cast<std::uint16_t>(std::clamp(port, 0, 65535));
    if (const char* realm = soup_auth_get_realm(auth); realm && *realm)
        question.realm = realm;
    question.scheme = *scheme;
    question.previous_failures = x->challenges_asked++;
    question.proxy = soup_auth_is_for_proxy(auth);
    g_object_ref(auth);
    x->questions->ask_later(std::move(question), [loop = x->loop, auth, weak](std::optional<Answer> given) mutable {
        // The auth goes with the job, run or not.
        struct Held {
            SoupAuth* auth;
            ~Held() { g_object_unref(auth); }
        };
        auto held = std::shared_ptr<Held>(new Held { auth });
        loop->invoke([held, weak, given = std::move(given)] {
            if (given && std::holds_alternative<answer::Credentials>(*given)) {
                const auto& c = std::get<answer::Credentials>(*given);
                soup_auth_authenticate(held->auth, c.user.c_str(), c.password.c_str());
                return;
            }
            soup_auth_cancel(held->auth);
            if (given && std::holds_alternative<answer::Cancel>(*given))
                if (auto x = weak.lock()) {
                    x->finish(HttpError::cancelled());
                    g_cancellable_cancel(x->cancellable);
                }
        });
    });
    return TRUE;
}

} // namespace

void watch_authentication(const ExchangeRef& x)
{
    using Weak = std::weak_ptr<Exchange>;
    g_signal_connect_data(
        x->message, "authenticate", G_CALLBACK(on_authenticate), new Weak(x),
        [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags {});
}

} // namespace zub_part_http::soup_exchange
