// A web process puts its pages' accessible objects on the accessibility bus,
// but the toolkit has no socket to hang them under the window, so no
// application the registry lists holds them and a screen reader drops every
// event from the page. The browser hands the registry each page root of its
// own web processes, by the same call an application makes for itself; the
// registry forgets it when the process leaves the bus.

#include <gio/gio.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <zub_base/owned.hpp>

#include "internal.hpp"

namespace zub_piece_webview::accessibility_webkitgtk {

namespace {

using Variant = zub_base::Owned<GVariant, g_variant_unref>;

constexpr int TIMEOUT_MS = 5000;
constexpr const char* PAGE_ROOTS = "/org/a11y/webkit/accessible";

struct Registry {
    std::mutex lock;
    GDBusConnection* bus = nullptr; // kept for the process's life
    std::set<std::string> embedded;
};

Registry& registry()
{
    static Registry r; // the worker threads share it under its lock
    return r;
}

Variant call(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
             GVariant* args, const char* reply)
{
    return Variant(g_dbus_connection_call_sync(bus, dest, path, iface, method, args, G_VARIANT_TYPE(reply),
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, TIMEOUT_MS, nullptr, nullptr));
}

GDBusConnection* connect_accessibility_bus()
{
    zub_base::Owned<GDBusConnection, g_object_unref> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!session)
        return nullptr;
    Variant reply = call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)");
    if (!reply)
        return nullptr;
    const char* address = nullptr;
    g_variant_get(reply.get(), "(&s)", &address);
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                   | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
}

pid_t parent_of(pid_t pid)
{
    gchar* contents = nullptr;
    if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/stat").c_str(), &contents, nullptr, nullptr))
        return 0;
    std::string text(contents);
    g_free(contents);
    // The command name in parentheses may hold spaces: the fields follow the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// A web process of this browser runs below it (through its sandbox and bus proxy).
bool runs_below_us(pid_t pid)
{
    for (int depth = 0; depth < 32 && pid > 1; ++depth) {
        pid = parent_of(pid);
        if (pid == ::getpid())
            return true;
    }
    return false;
}

bool owned_by_us(GDBusConnection* bus, const char* name)
{
    Variant reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)");
    guint32 pid = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &pid);
    return pid > 0 && runs_below_us(static_cast<pid_t>(pid));
}

// The unique names of the web processes of this browser on the bus.
std::vector<std::string> own_web_processes(GDBusConnection* bus)
{
    std::vector<std::string> found;
    Variant listed = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          nullptr, "(as)");
    if (!listed)
        return found;
    GVariantIter* iter = nullptr;
    g_variant_get(listed.get(), "(as)", &iter);
    const char* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name)) {
        if (std::string_view(name).find(".WebProcess-") == std::string_view::npos || !owned_by_us(bus, name))
            continue;
        Variant owner = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetNameOwner", g_variant_new("(s)", name), "(s)");
        if (!owner)
            continue;
        const char* unique = nullptr;
        g_variant_get(owner.get(), "(&s)", &unique);
        found.emplace_back(unique);
    }
    g_variant_iter_free(iter);
    return found;
}

// The page roots a web process shows: the objects below the roots' folder
// that can be embedded.
std::vector<std::string> page_roots(GDBusConnection* bus, const std::string& process)
{
    std::vector<std::string> roots;
    Variant reply
        = call(bus, process.c_str(), PAGE_ROOTS, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, "(s)");
    if (!reply)
        return roots;
    const char* xml = nullptr;
    g_variant_get(reply.get(), "(&s)", &xml);
    zub_base::Owned<GDBusNodeInfo, g_dbus_node_info_unref> info(g_dbus_node_info_new_for_xml(xml, nullptr));
    for (GDBusNodeInfo** node = info ? info->nodes : nullptr; node && *node; ++node)
        roots.push_back(std::string(PAGE_ROOTS) + "/" + (*node)->path);
    return roots;
}

void embed_pages(GTask* task, gpointer, gpointer, GCancellable*)
{
    Registry& r = registry();
    std::lock_guard hold(r.lock);
    if (!r.bus)
        r.bus = connect_accessibility_bus();
    if (r.bus)
        for (const auto& process : own_web_processes(r.bus))
            for (const auto& root : page_roots(r.bus, process)) {
                std::string key = process + root;
                if (r.embedded.contains(key))
                    continue;
                Variant done
                    = call(r.bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Socket",
                           "Embed", g_variant_new("((so))", process.c_str(), root.c_str()), "((so))");
                if (done)
                    r.embedded.insert(key);
            }
    g_task_return_boolean(task, TRUE);
}

} // namespace

void page_committed()
{
    // Off the main thread: a busy web process or registry never holds up the window.
    zub_base::Owned<GTask, g_object_unref> task(g_task_new(nullptr, nullptr, nullptr, nullptr));
    g_task_run_in_thread(task.get(), embed_pages);
}

} // namespace zub_piece_webview::accessibility_webkitgtk
