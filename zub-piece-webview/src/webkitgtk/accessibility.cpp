// A web process puts each page's accessible objects on the accessibility bus
// under a root of its own, and waits to be told its parent. GTK 4.8 has no
// socket to tell it, so a screen reader that walks up from a link on the page
// found no application the registry lists and dropped every event from it.
//
// The browser tells each page root its parent: a plain object of its own on
// the accessibility bus, whose parent is the GTK object of the view showing
// the page. From a link, a screen reader now climbs the view, the window and
// the browser's application, as it does for any widget. Walking down, GTK's
// view still lists no children: GTK 4.8 cannot list another process's.
//
// The page roots carry nothing that names their view, so a root goes with
// the shown view whose address its document has (and, among equals, the
// one of its size). The work that waits on the bus runs off the main thread:
// GTK answers for the views on the main thread.

#include "internal.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <zub_base/owned.hpp>

namespace zub_piece_webview::accessibility_webkitgtk {

namespace {

using Variant = zub_base::Owned<GVariant, g_variant_unref>;

constexpr int TIMEOUT_MS = 5000;
constexpr unsigned SETTLE_MS = 250;
// A shown page whose root a pass could not hang yet (its process not on the
// bus, its document or the window's name not there yet) is looked for again,
// each time a little later, this many times after its last change.
constexpr unsigned RETRIES = 8;
constexpr unsigned RETRY_MOST_MS = 4000;
constexpr const char* PAGE_ROOTS = "/org/a11y/webkit/accessible";
constexpr const char* APP_ROOT = "/org/a11y/atspi/accessible/root";
constexpr const char* NO_OBJECT = "/org/a11y/atspi/null";
constexpr const char* REGISTRY = "org.a11y.atspi.Registry";
constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* OWN_OBJECTS = "/org/zub/a11y/page";
// AT-SPI's numbers for the filler role, the window coordinates and the states a shown object has.
constexpr guint32 ROLE_FILLER = 20;
constexpr guint32 COORDS_WINDOW = 1;
constexpr guint32 STATES_LOW = (1u << 8) | (1u << 24) | (1u << 25) | (1u << 30);

// An object on the accessibility bus: the unique name it answers on and its path.
struct Ref {
    std::string name;
    std::string path;
    bool operator==(const Ref&) const = default;
    auto operator<=>(const Ref&) const = default;
};

struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// A shown view as the main thread saw it when a pass began.
struct Shown {
    std::string uri;
    std::string label;
    std::string window_title;
    Box bounds; // in its window
};

// What stands between a page root and its view: the root's parent.
struct Between {
    Ref root;
    Ref view;
    Ref app;
};

// ---- State the bus's handlers (main thread) and a pass (its thread) share

struct Shared {
    std::mutex lock;
    GDBusConnection* bus = nullptr; // kept for the process's life
    bool listening = false; // to the registry's word that a screen reader came
    unsigned next = 0;
    std::map<std::string, Between> by_path; // own objects by path
    std::map<Ref, std::string> path_of; // by their page root
    std::map<std::string, guint> registrations;
};

Shared& shared()
{
    static Shared s;
    return s;
}

std::optional<Between> between_at(const char* path)
{
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    auto it = s.by_path.find(path);
    return it == s.by_path.end() ? std::nullopt : std::optional(it->second);
}

GVariant* ref_value(const Ref& r) { return g_variant_new("(so)", r.name.c_str(), r.path.c_str()); }

void on_method(GDBusConnection*, const char*, const char* path, const char*, const char* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer)
{
    auto b = between_at(path);
    std::string_view m(method);
    if (!b) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject", path);
        return;
    }
    GVariant* reply = nullptr;
    if (m == "GetChildAtIndex")
        reply = g_variant_new("(@(so))", ref_value(b->root));
    else if (m == "GetChildren") {
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
        g_variant_builder_add_value(&children, ref_value(b->root));
        reply = g_variant_new("(a(so))", &children);
    } else if (m == "GetIndexInParent")
        reply = g_variant_new("(i)", 0);
    else if (m == "GetRelationSet")
        reply = g_variant_new_parsed("(@a(ua(so)) [],)");
    else if (m == "GetRole")
        reply = g_variant_new("(u)", ROLE_FILLER);
    else if (m == "GetRoleName" || m == "GetLocalizedRoleName")
        reply = g_variant_new("(s)", "filler");
    else if (m == "GetState") {
        GVariantBuilder states;
        g_variant_builder_init(&states, G_VARIANT_TYPE("au"));
        g_variant_builder_add(&states, "u", STATES_LOW);
        g_variant_builder_add(&states, "u", 0u);
        reply = g_variant_new("(au)", &states);
    } else if (m == "GetAttributes")
        reply = g_variant_new_parsed("(@a{ss} {},)");
    else if (m == "GetApplication")
        reply = g_variant_new("(@(so))", ref_value(b->app));
    else if (m == "GetInterfaces")
        reply = g_variant_new_parsed("([%s],)", ACCESSIBLE);
    if (reply)
        g_dbus_method_invocation_return_value(invocation, reply);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* on_property(GDBusConnection*, const char*, const char* path, const char*, const char* property, GError**,
                      gpointer)
{
    auto b = between_at(path);
    std::string_view p(property);
    if (!b)
        return nullptr;
    if (p == "Parent")
        return ref_value(b->view);
    if (p == "ChildCount")
        return g_variant_new_int32(1);
    if (p == "Name" || p == "Description" || p == "Locale" || p == "AccessibleId")
        return g_variant_new_string("");
    return nullptr;
}

GDBusInterfaceInfo* accessible_interface()
{
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.a11y.atspi.Accessible'>"
        "<property name='Name' type='s' access='read'/><property name='Description' type='s' access='read'/>"
        "<property name='Parent' type='(so)' access='read'/><property name='ChildCount' type='i' access='read'/>"
        "<property name='Locale' type='s' access='read'/><property name='AccessibleId' type='s' access='read'/>"
        "<method name='GetChildAtIndex'><arg direction='in' type='i'/><arg direction='out' type='(so)'/></method>"
        "<method name='GetChildren'><arg direction='out' type='a(so)'/></method>"
        "<method name='GetIndexInParent'><arg direction='out' type='i'/></method>"
        "<method name='GetRelationSet'><arg direction='out' type='a(ua(so))'/></method>"
        "<method name='GetRole'><arg direction='out' type='u'/></method>"
        "<method name='GetRoleName'><arg direction='out' type='s'/></method>"
        "<method name='GetLocalizedRoleName'><arg direction='out' type='s'/></method>"
        "<method name='GetState'><arg direction='out' type='au'/></method>"
        "<method name='GetAttributes'><arg direction='out' type='a{ss}'/></method>"
        "<method name='GetApplication'><arg direction='out' type='(so)'/></method>"
        "<method name='GetInterfaces'><arg direction='out' type='as'/></method>"
        "</interface></node>",
        nullptr);
    return node ? node->interfaces[0] : nullptr;
}

// ---- Calls on the bus, from a pass's thread

Variant call(GDBusConnection* bus, const std::string& dest, const std::string& path, const char* iface,
             const char* method, GVariant* args, const char* reply)
{
    return Variant(g_dbus_connection_call_sync(bus, dest.c_str(), path.c_str(), iface, method, args,
                                               G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NO_AUTO_START, TIMEOUT_MS,
                                               nullptr, nullptr));
}

Variant bus_daemon(GDBusConnection* bus, const char* method, GVariant* args, const char* reply)
{
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args, reply);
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

std::vector<Ref> children_of(GDBusConnection* bus, const Ref& r)
{
    std::vector<Ref> out;
    Variant reply = call(bus, r.name, r.path, ACCESSIBLE, "GetChildren", nullptr, "(a(so))");
    if (!reply)
        return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply.get(), "(a(so))", &iter);
    const char* name = nullptr;
    const char* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path))
        out.push_back({ name, path });
    g_variant_iter_free(iter);
    return out;
}

std::optional<Variant> property(GDBusConnection* bus, const Ref& r, const char* name)
{
    Variant reply = call(bus, r.name, r.path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", ACCESSIBLE, name), "(v)");
    if (!reply)
        return std::nullopt;
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    return Variant(inner);
}

std::string name_of(GDBusConnection* bus, const Ref& r)
{
    auto v = property(bus, r, "Name");
    return v && g_variant_is_of_type(v->get(), G_VARIANT_TYPE_STRING) ? g_variant_get_string(v->get(), nullptr) : "";
}

std::optional<Ref> parent_of(GDBusConnection* bus, const Ref& r)
{
    auto v = property(bus, r, "Parent");
    if (!v || !g_variant_is_of_type(v->get(), G_VARIANT_TYPE("(so)")))
        return std::nullopt;
    const char* name = nullptr;
    const char* path = nullptr;
    g_variant_get(v->get(), "(&s&o)", &name, &path);
    return Ref { name, path };
}

std::optional<Box> extents_of(GDBusConnection* bus, const Ref& r)
{
    Variant reply = call(bus, r.name, r.path, "org.a11y.atspi.Component", "GetExtents",
                         g_variant_new("(u)", COORDS_WINDOW), "((iiii))");
    if (!reply)
        return std::nullopt;
    Box b;
    g_variant_get(reply.get(), "((iiii))", &b.x, &b.y, &b.w, &b.h);
    return b;
}

guint32 pid_of(GDBusConnection* bus, const std::string& name)
{
    Variant reply = bus_daemon(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
    guint32 pid = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &pid);
    return pid;
}

bool screen_reader_listens(GDBusConnection* bus)
{
    Variant reply
        = call(bus, REGISTRY, "/org/a11y/atspi/registry", REGISTRY, "GetRegisteredEvents", nullptr, "(a(ss))");
    return reply && g_variant_n_children(Variant(g_variant_get_child_value(reply.get(), 0)).get()) > 0;
}

pid_t parent_process(pid_t pid)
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
        pid = parent_process(pid);
        if (pid == ::getpid())
            return true;
    }
    return false;
}

// The browser's own application as the registry lists it: GTK's root.
std::optional<Ref> own_application(GDBusConnection* bus)
{
    for (const auto& app : children_of(bus, { REGISTRY, APP_ROOT }))
        if (pid_of(bus, app.name) == static_cast<guint32>(::getpid()))
            return app;
    return std::nullopt;
}

bool near(int a, int b) { return std::abs(a - b) <= 1; }
bool same(const Box& a, const Box& b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h); }
bool holds(const Box& outer, const Box& inner)
{
    return outer.x <= inner.x + 1 && outer.y <= inner.y + 1 && outer.x + outer.w + 1 >= inner.x + inner.w
        && outer.y + outer.h + 1 >= inner.y + inner.h;
}

bool showing(GDBusConnection* bus, const Ref& r)
{
    constexpr guint32 SHOWING = 1u << 25;
    Variant reply = call(bus, r.name, r.path, ACCESSIBLE, "GetState", nullptr, "(au)");
    if (!reply)
        return false;
    Variant states(g_variant_get_child_value(reply.get(), 0));
    return g_variant_n_children(states.get()) > 0
        && (g_variant_get_uint32(Variant(g_variant_get_child_value(states.get(), 0)).get()) & SHOWING) != 0;
}

// The GTK object of a shown view: in a window of its title, among the
// objects that hold its place, the showing one of its place and name (the
// hidden tabs' views keep the place they had).
std::optional<Ref> gtk_object_of(GDBusConnection* bus, const Ref& app, const Shown& view)
{
    constexpr int MOST = 400;
    for (const auto& window : children_of(bus, app)) {
        if (name_of(bus, window) != view.window_title)
            continue;
        std::optional<Ref> fallback;
        std::vector<Ref> level { window };
        int seen = 0;
        while (!level.empty() && seen < MOST) {
            std::vector<Ref> below;
            for (const auto& at : level)
                for (auto& child : children_of(bus, at)) {
                    ++seen;
                    auto box = extents_of(bus, child);
                    if (!box || !holds(*box, view.bounds))
                        continue;
                    if (same(*box, view.bounds) && (view.label.empty() || name_of(bus, child) == view.label)) {
                        if (showing(bus, child))
                            return child;
                        fallback = fallback.value_or(child);
                    }
                    below.push_back(std::move(child));
                }
            level = std::move(below);
        }
        if (fallback)
            return fallback;
    }
    return std::nullopt;
}

struct PageRoot {
    Ref root;
    std::string uri;
    std::optional<Box> box;
};

// The address of the document below a page root.
std::string document_uri(GDBusConnection* bus, const Ref& root)
{
    std::vector<Ref> level { root };
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<Ref> below;
        for (const auto& r : level) {
            Variant attrs = call(bus, r.name, r.path, "org.a11y.atspi.Document", "GetAttributes", nullptr, "(a{ss})");
            if (attrs) {
                Variant inner(g_variant_get_child_value(attrs.get(), 0));
                const char* uri = nullptr;
                if (g_variant_lookup(inner.get(), "URI", "&s", &uri))
                    return uri;
            }
            for (auto& c : children_of(bus, r))
                below.push_back(std::move(c));
        }
        level = std::move(below);
    }
    return "";
}

// The page roots of this browser's own web processes.
std::vector<PageRoot> own_page_roots(GDBusConnection* bus)
{
    std::vector<PageRoot> found;
    Variant listed = bus_daemon(bus, "ListNames", nullptr, "(as)");
    if (!listed)
        return found;
    GVariantIter* iter = nullptr;
    g_variant_get(listed.get(), "(as)", &iter);
    const char* name = nullptr;
    while (g_variant_iter_next(iter, "&s", &name)) {
        if (std::string_view(name).find(".WebProcess-") == std::string_view::npos)
            continue;
        Variant owner = bus_daemon(bus, "GetNameOwner", g_variant_new("(s)", name), "(s)");
        if (!owner)
            continue;
        std::string unique = g_variant_get_string(Variant(g_variant_get_child_value(owner.get(), 0)).get(), nullptr);
        if (!runs_below_us(static_cast<pid_t>(pid_of(bus, unique))))
            continue;
        Variant xml
            = call(bus, unique, PAGE_ROOTS, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, "(s)");
        if (!xml)
            continue;
        const char* text = nullptr;
        g_variant_get(xml.get(), "(&s)", &text);
        zub_base::Owned<GDBusNodeInfo, g_dbus_node_info_unref> info(g_dbus_node_info_new_for_xml(text, nullptr));
        for (GDBusNodeInfo** node = info ? info->nodes : nullptr; node && *node; ++node) {
            Ref root { unique, std::string(PAGE_ROOTS) + "/" + (*node)->path };
            found.push_back({ root, document_uri(bus, root), extents_of(bus, root) });
        }
    }
    g_variant_iter_free(iter);
    return found;
}

// The view a page root goes with: the shown one of its document's address,
// of its size among equals.
const Shown* view_of(const PageRoot& page, const std::vector<Shown>& views)
{
    const Shown* chosen = nullptr;
    for (const auto& v : views) {
        if (page.uri.empty() || v.uri != page.uri)
            continue;
        bool fits = page.box && near(page.box->w, v.bounds.w) && near(page.box->h, v.bounds.h);
        if (!chosen || fits) {
            chosen = &v;
            if (fits)
                break;
        }
    }
    return chosen;
}

// Hangs the page root under an own object whose parent is the view; answers
// the own object's path.
std::string hang(GDBusConnection* bus, const Between& b)
{
    Shared& s = shared();
    std::string path;
    bool moved = false;
    bool registered = false;
    {
        std::lock_guard hold(s.lock);
        if (auto it = s.path_of.find(b.root); it != s.path_of.end()) {
            path = it->second;
            moved = s.by_path[path].view != b.view;
            s.by_path[path] = b;
        } else {
            path = std::string(OWN_OBJECTS) + std::to_string(++s.next);
            s.by_path[path] = b;
            s.path_of[b.root] = path;
        }
        registered = s.registrations.contains(path);
    }
    if (!registered) {
        // Its calls are answered on the main thread, the default context's.
        static const GDBusInterfaceVTable vtable { on_method, on_property, nullptr, {} };
        guint id = g_dbus_connection_register_object(bus, path.c_str(), accessible_interface(), &vtable, nullptr,
                                                     nullptr, nullptr);
        std::lock_guard hold(s.lock);
        s.registrations[path] = id;
    }
    if (moved)
        g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "org.a11y.atspi.Event.Object", "PropertyChange",
                                      g_variant_new("(siiv@a{sv})", "accessible-parent", 0, 0, ref_value(b.view),
                                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                      nullptr);
    return path;
}

// Forgets the own objects of page roots that left the bus.
void forget_gone(GDBusConnection* bus, const std::vector<PageRoot>& roots)
{
    Shared& s = shared();
    std::vector<guint> gone;
    {
        std::lock_guard hold(s.lock);
        for (auto it = s.path_of.begin(); it != s.path_of.end();) {
            bool present
                = std::any_of(roots.begin(), roots.end(), [&](const PageRoot& p) { return p.root == it->first; });
            if (present) {
                ++it;
                continue;
            }
            if (auto reg = s.registrations.find(it->second); reg != s.registrations.end()) {
                gone.push_back(reg->second);
                s.registrations.erase(reg);
            }
            s.by_path.erase(it->second);
            it = s.path_of.erase(it);
        }
    }
    for (guint id : gone)
        g_dbus_connection_unregister_object(bus, id);
}

void pass_again();

void on_listener_registered(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer)
{
    pass_again(); // a screen reader came while pages were open
}

GDBusConnection* bus_of_pass()
{
    Shared& s = shared();
    std::lock_guard hold(s.lock);
    if (!s.bus)
        s.bus = connect_accessibility_bus();
    if (s.bus && !s.listening) {
        g_dbus_connection_signal_subscribe(s.bus, REGISTRY, REGISTRY, "EventListenerRegistered",
                                           "/org/a11y/atspi/registry", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                           on_listener_registered, nullptr, nullptr);
        s.listening = true;
    }
    return s.bus;
}

// Answers whether every shown page's root hangs under its view.
void run_pass(GTask* task, gpointer, gpointer data, GCancellable*)
{
    const auto& views = *static_cast<std::vector<Shown>*>(data);
    GDBusConnection* bus = bus_of_pass();
    // Without a screen reader there is nothing to hang; one that comes starts a pass.
    if (!bus || !screen_reader_listens(bus)) {
        g_task_return_boolean(task, TRUE);
        return;
    }
    auto roots = own_page_roots(bus);
    forget_gone(bus, roots);
    auto app = own_application(bus);
    std::map<const Shown*, std::optional<Ref>> objects;
    std::set<const Shown*> hung;
    for (const auto& page : roots) {
        const Shown* view = app ? view_of(page, views) : nullptr;
        if (!view)
            continue;
        if (!objects.contains(view))
            objects[view] = gtk_object_of(bus, *app, *view);
        if (!objects[view])
            continue;
        std::string path = hang(bus, { page.root, *objects[view], *app });
        Ref own { g_dbus_connection_get_unique_name(bus), path };
        if (parent_of(bus, page.root) != own)
            call(bus, page.root.name, page.root.path, "org.a11y.atspi.Socket", "Embedded",
                 g_variant_new("(s)", path.c_str()), "()");
        hung.insert(view);
    }
    bool all
        = std::all_of(views.begin(), views.end(), [&](const Shown& v) { return v.uri.empty() || hung.contains(&v); });
    g_task_return_boolean(task, all ? TRUE : FALSE);
}

// ---- The main thread: the views, and when a pass runs

struct Passes {
    std::set<WebKitWebView*> views;
    guint due = 0; // the timeout of the pass that is due
    bool due_is_retry = false;
    bool running = false;
    bool again = false;
    unsigned retries = 0; // passes since the last change that left a shown page unhung
};

Passes& passes()
{
    static Passes p;
    return p;
}

// A screen reader names the view by the page it shows, as the window is
// named: its title, or its address while it has none.
std::string label_of(WebKitWebView* view)
{
    const char* title = webkit_web_view_get_title(view);
    const char* uri = webkit_web_view_get_uri(view);
    return title && *title ? title : uri ? uri : "";
}

std::vector<Shown> shown_views()
{
    std::vector<Shown> out;
    for (WebKitWebView* view : passes().views) {
        GtkWidget* w = GTK_WIDGET(view);
        GtkRoot* root = gtk_widget_get_root(w);
        if (!gtk_widget_get_mapped(w) || !root || !GTK_IS_WINDOW(root))
            continue;
        double x = 0;
        double y = 0;
        if (!gtk_widget_translate_coordinates(w, GTK_WIDGET(root), 0, 0, &x, &y))
            continue;
        const char* uri = webkit_web_view_get_uri(view);
        const char* window_title = gtk_window_get_title(GTK_WINDOW(root));
        out.push_back({ uri ? uri : "",
                        label_of(view),
                        window_title ? window_title : "",
                        { static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), gtk_widget_get_width(w),
                          gtk_widget_get_height(w) } });
    }
    return out;
}

void pass_in(unsigned ms, bool retry);

void pass_done(GObject*, GAsyncResult* result, gpointer)
{
    Passes& p = passes();
    p.running = false;
    bool all = g_task_propagate_boolean(G_TASK(result), nullptr);
    if (p.again) {
        p.again = false;
        pass_again();
    } else if (!all && p.retries < RETRIES) {
        ++p.retries;
        pass_in(std::min(RETRY_MOST_MS, SETTLE_MS << p.retries), true);
    }
}

gboolean start_pass(gpointer)
{
    Passes& p = passes();
    p.due = 0;
    if (p.running) {
        p.again = true;
        return G_SOURCE_REMOVE;
    }
    p.running = true;
    zub_base::Owned<GTask, g_object_unref> task(g_task_new(nullptr, nullptr, pass_done, nullptr));
    g_task_set_task_data(task.get(), new std::vector<Shown>(shown_views()),
                         [](gpointer d) { delete static_cast<std::vector<Shown>*>(d); });
    g_task_run_in_thread(task.get(), run_pass);
    return G_SOURCE_REMOVE;
}

void pass_in(unsigned ms, bool retry)
{
    Passes& p = passes();
    if (p.due)
        return;
    p.due = g_timeout_add(ms, start_pass, nullptr);
    p.due_is_retry = retry;
}

// A pass once the views have settled, off the main thread; a change gives a
// page not hung yet its retries anew, and does not wait for a later retry.
void pass_again()
{
    Passes& p = passes();
    p.retries = 0;
    if (p.due && p.due_is_retry) {
        g_source_remove(p.due);
        p.due = 0;
    }
    pass_in(SETTLE_MS, false);
}

void name_by_title(WebKitWebView* view)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, label_of(view).c_str(), -1);
}

void on_named(WebKitWebView* view, GParamSpec*, gpointer)
{
    name_by_title(view);
    pass_again();
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        pass_again();
}

void on_map(GtkWidget*, gpointer) { pass_again(); }

void on_gone(gpointer, GObject* view) { passes().views.erase(reinterpret_cast<WebKitWebView*>(view)); }

} // namespace

void track(WebKitWebView* view)
{
    if (!passes().views.insert(view).second)
        return;
    g_object_weak_ref(G_OBJECT(view), on_gone, nullptr);
    name_by_title(view);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_named), nullptr);
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_named), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    g_signal_connect(view, "map", G_CALLBACK(on_map), nullptr);
}

} // namespace zub_piece_webview::accessibility_webkitgtk
