#include "soup_basic_auth.hpp"

#include <cstring>

#include <zub_base/g_owned.hpp>

namespace zub_part_http::soup {

namespace {

struct BasicAuth {
    SoupAuth parent;
    // "user:password" in Base64 once given; none before and after a refusal.
    char* token;
};

struct BasicAuthClass {
    SoupAuthClass parent;
};

BasicAuth* as_basic(gpointer auth) { return reinterpret_cast<BasicAuth*>(auth); }

void forget_token(BasicAuth* auth)
{
    if (!auth->token)
        return;
    std::memset(auth->token, 0, std::strlen(auth->token));
    g_free(auth->token);
    auth->token = nullptr;
}

// A new challenge for the same realm means the credentials were refused.
gboolean update(SoupAuth* auth, SoupMessage*, GHashTable*)
{
    forget_token(as_basic(auth));
    return TRUE;
}

GSList* get_protection_space(SoupAuth*, GUri* source_uri)
{
    const char* path = g_uri_get_path(source_uri);
    return g_slist_prepend(nullptr, g_strdup(protection_space(path ? path : "").c_str()));
}

void authenticate(SoupAuth* auth, const char* username, const char* password)
{
    BasicAuth* basic = as_basic(auth);
    forget_token(basic);
    std::string pair = std::string(username) + ":" + password;
    basic->token = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
    std::memset(pair.data(), 0, pair.size());
}

gboolean is_authenticated(SoupAuth* auth) { return as_basic(auth)->token != nullptr; }

char* get_authorization(SoupAuth* auth, SoupMessage*) { return g_strdup_printf("Basic %s", as_basic(auth)->token); }

void finalize(GObject* object)
{
    forget_token(as_basic(object));
    G_OBJECT_CLASS(g_type_class_peek(SOUP_TYPE_AUTH))->finalize(object);
}

void class_init(gpointer klass, gpointer)
{
    G_OBJECT_CLASS(klass)->finalize = finalize;
    SoupAuthClass* auth = SOUP_AUTH_CLASS(klass);
    auth->scheme_name = "Basic";
    auth->strength = 1;
    auth->update = update;
    auth->get_protection_space = get_protection_space;
    auth->authenticate = authenticate;
    auth->is_authenticated = is_authenticated;
    auth->get_authorization = get_authorization;
}

} // namespace

std::string protection_space(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "/";
    return std::string(path.substr(0, slash + 1));
}

GType basic_auth_type()
{
    static const GType type
        = g_type_register_static_simple(SOUP_TYPE_AUTH, "ZubBasicAuth", sizeof(BasicAuthClass), class_init,
                                        sizeof(BasicAuth), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

} // namespace zub_part_http::soup
