#include <zub_part_http/test_names.hpp>

#include <algorithm>
#include <mutex>

#include <gio/gio.h>

namespace zub_part_http::testing {

struct TestNames::State {
    mutable std::mutex mutex;
    Answers answers;
    std::map<std::string, unsigned> lookups;

    GList* answer(const char* name, GError** error)
    {
        std::lock_guard lock(mutex);
        auto it = answers.find(name);
        if (it == answers.end() || it->second.empty()) {
            g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no test answer for %s", name);
            return nullptr;
        }
        unsigned& seen = lookups[name];
        const auto& now = it->second[std::min<std::size_t>(seen, it->second.size() - 1)];
        ++seen;
        GList* out = nullptr;
        for (const std::string& text : now)
            if (GInetAddress* address = g_inet_address_new_from_string(text.c_str()))
                out = g_list_append(out, address);
        return out;
    }
};

namespace {

struct NamesResolver {
    GResolver parent;
    std::shared_ptr<TestNames::State>* state;
};

struct NamesResolverClass {
    GResolverClass parent;
};

TestNames::State& state_of(GResolver* resolver) { return **reinterpret_cast<NamesResolver*>(resolver)->state; }

GList* lookup(GResolver* resolver, const gchar* name, GCancellable*, GError** error)
{
    return state_of(resolver).answer(name, error);
}

GList* lookup_with_flags(GResolver* resolver, const gchar* name, GResolverNameLookupFlags, GCancellable* cancellable,
                         GError** error)
{
    return lookup(resolver, name, cancellable, error);
}

void lookup_async(GResolver* resolver, const gchar* name, GCancellable* cancellable, GAsyncReadyCallback callback,
                  gpointer data)
{
    GTask* task = g_task_new(resolver, cancellable, callback, data);
    GError* error = nullptr;
    if (GList* found = state_of(resolver).answer(name, &error))
        g_task_return_pointer(task, found, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
    else
        g_task_return_error(task, error);
    g_object_unref(task);
}

void lookup_with_flags_async(GResolver* resolver, const gchar* name, GResolverNameLookupFlags,
                             GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    lookup_async(resolver, name, cancellable, callback, data);
}

GList* lookup_finish(GResolver*, GAsyncResult* result, GError** error)
{
    return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void finalize(GObject* object)
{
    delete reinterpret_cast<NamesResolver*>(object)->state;
    G_OBJECT_CLASS(g_type_class_peek(G_TYPE_RESOLVER))->finalize(object);
}

void class_init(gpointer klass, gpointer)
{
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GResolverClass* resolver = G_RESOLVER_CLASS(klass);
    resolver->lookup_by_name = lookup;
    resolver->lookup_by_name_async = lookup_async;
    resolver->lookup_by_name_finish = lookup_finish;
    resolver->lookup_by_name_with_flags = lookup_with_flags;
    resolver->lookup_by_name_with_flags_async = lookup_with_flags_async;
    resolver->lookup_by_name_with_flags_finish = lookup_finish;
}

GType names_resolver_type()
{
    static const GType type
        = g_type_register_static_simple(G_TYPE_RESOLVER, "ZubTestNamesResolver", sizeof(NamesResolverClass), class_init,
                                        sizeof(NamesResolver), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

} // namespace

TestNames::TestNames(Answers answers) : m_state(std::make_shared<State>())
{
    m_state->answers = std::move(answers);
    m_previous = g_resolver_get_default();
    auto* resolver = reinterpret_cast<NamesResolver*>(g_object_new(names_resolver_type(), nullptr));
    resolver->state = new std::shared_ptr<State>(m_state);
    g_resolver_set_default(G_RESOLVER(resolver));
    g_object_unref(resolver);
}

TestNames::~TestNames()
{
    g_resolver_set_default(static_cast<GResolver*>(m_previous));
    g_object_unref(m_previous);
}

unsigned TestNames::lookups(const std::string& name) const
{
    std::lock_guard lock(m_state->mutex);
    auto it = m_state->lookups.find(name);
    return it == m_state->lookups.end() ? 0 : it->second;
}

} // namespace zub_part_http::testing
