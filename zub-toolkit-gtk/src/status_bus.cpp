// Status items as StatusNotifierItems with dbusmenu menus, and the launcher
// entry's badge count and progress, over GIO's D-Bus.

#include "status_bus.hpp"
#include "internal.hpp"
#include "owned.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/status/status.hpp>

namespace zub_toolkit_gtk::status_bus {

using namespace detail;
using zub_spec::MenuItem;
using zub_spec::StatusItemSpec;

namespace {

// The desktop's own bus only: an autolaunched one would outlive the program
// and show nothing.
std::optional<std::string> session_address()
{
    if (const char* env = g_getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env)
        return std::string(env);
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string path = std::string(runtime) + "/bus";
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            zub_base::OwnedString escaped(g_dbus_address_escape_value(path.c_str()));
            return std::string("unix:path=") + escaped.get();
        }
    }
    return std::nullopt;
}

GDBusConnection* open_session()
{
    auto address = session_address();
    if (!address)
        return nullptr;
    zub_base::OwnedError error;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, zub_base::out(error));
    if (!c) {
        ZUB_DEBUG(LOG_TARGET, "gtk: no session bus for the status area ({})", error ? error->message : "");
        return nullptr;
    }
    g_dbus_connection_set_exit_on_close(c, FALSE);
    return c;
}

// ---- Menus as dbusmenu items: 0 is the root, the others number the
// description depth first.

struct Entry {
    const MenuItem* item = nullptr; // null for the root
    std::vector<std::int32_t> children;
};

void index_menu(const std::vector<MenuItem>& items, std::int32_t parent, std::vector<Entry>& out)
{
    for (const MenuItem& item : items) {
        auto id = static_cast<std::int32_t>(out.size());
        out.push_back(Entry { &item, {} });
        out[static_cast<std::size_t>(parent)].children.push_back(id);
        if (const auto* sub = std::get_if<MenuItem::Submenu>(&item.value))
            index_menu(sub->children, id, out);
    }
}

// dbusmenu labels take "_" as a mnemonic mark.
std::string menu_label(std::string_view title)
{
    std::string out;
    for (char c : title) {
        out += c;
        if (c == '_')
            out += '_';
    }
    return out;
}

std::optional<std::string> icon_name(const std::optional<zub_spec::Icon>& icon)
{
    if (!icon)
        return std::nullopt;
    if (const auto* symbol = std::get_if<zub_spec::Symbol>(&icon->value))
        if (auto name = symbol_icon_name(*symbol))
            return std::string(*name);
    return std::nullopt;
}

GVariant* entry_properties(const Entry& e, const std::vector<std::string>& names)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    auto put = [&](const char* name, GVariant* value) {
        if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
            g_variant_builder_add(&b, "{sv}", name, value);
        else
            zub_base::OwnedVariant { g_variant_ref_sink(value) }; // not asked for: dropped
    };
    if (e.item) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, MenuItem::Item>) {
                    put("label", g_variant_new_string(menu_label(v.title).c_str()));
                    put("enabled", g_variant_new_boolean(v.enabled));
                    if (v.checked) {
                        put("toggle-type", g_variant_new_string("checkmark"));
                        put("toggle-state", g_variant_new_int32(*v.checked ? 1 : 0));
                    }
                    if (auto name = icon_name(v.icon))
                        put("icon-name", g_variant_new_string(name->c_str()));
                } else if constexpr (std::is_same_v<T, MenuItem::Submenu>) {
                    put("label", g_variant_new_string(menu_label(v.title).c_str()));
                    put("children-display", g_variant_new_string("submenu"));
                } else {
                    put("type", g_variant_new_string("separator"));
                }
            },
            e.item->value);
    } else {
        put("children-display", g_variant_new_string("submenu"));
    }
    return g_variant_builder_end(&b);
}

GVariant* layout(const std::vector<Entry>& menu, std::int32_t id, std::int32_t depth,
                 const std::vector<std::string>& names)
{
    const Entry& e = menu[static_cast<std::size_t>(id)];
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0) {
        for (std::int32_t child : e.children)
            g_variant_builder_add(&children, "v", layout(menu, child, depth < 0 ? depth : depth - 1, names));
    }
    return g_variant_new("(i@a{sv}@av)", id, entry_properties(e, names), g_variant_builder_end(&children));
}

std::vector<std::string> strings_of(GVariant* as)
{
    std::vector<std::string> out;
    GVariantIter it;
    g_variant_iter_init(&it, as);
    const gchar* s = nullptr;
    while (g_variant_iter_next(&it, "&s", &s))
        out.emplace_back(s);
    return out;
}

// ---- Shown items

struct BusItem {
    std::uint64_t serial = 0;
    StatusItemSpec spec;
    GDBusConnection* connection = nullptr;
    guint item_registration = 0;
    guint menu_registration = 0;
    guint watch = 0;
    std::string name;
    std::uint32_t revision = 1;
    std::vector<Entry> menu;
    std::uint64_t tracking = 0;
};

struct BusState {
    std::vector<std::unique_ptr<BusItem>> items;
    std::uint64_t next_serial = 1;
    GDBusNodeInfo* info = nullptr;
    GDBusConnection* launcher = nullptr;
    std::string launcher_uri;
};

BusState& bus()
{
    thread_local BusState state;
    return state;
}

BusItem* item_of(gpointer data)
{
    auto serial = static_cast<std::uint64_t>(GPOINTER_TO_SIZE(data));
    for (auto& item : bus().items)
        if (item->serial == serial)
            return item.get();
    return nullptr;
}

constexpr const char* INTROSPECTION = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/><arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

GDBusNodeInfo* node_info()
{
    if (!bus().info)
        bus().info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
    return bus().info;
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The raster as the one ARGB32 image, in network byte order; none when its
// bytes do not match its size.
GVariant* pixmaps(const StatusItemSpec& spec)
{
    if (!spec.image)
        return empty_pixmaps();
    const auto& image = *spec.image;
    const auto& bytes = image.bytes();
    std::uint64_t size = std::uint64_t { image.width() } * image.height() * 4;
    if (!bytes || bytes->size() != size || size == 0 || image.width() > INT32_MAX || image.height() > INT32_MAX)
        return empty_pixmaps();
    std::vector<std::uint8_t> argb(size);
    const std::uint8_t* rgba = bytes->data();
    for (std::uint64_t i = 0; i < size; i += 4) {
        argb[i] = rgba[i + 3];
        argb[i + 1] = rgba[i];
        argb[i + 2] = rgba[i + 1];
        argb[i + 3] = rgba[i + 2];
    }
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    GVariant* one
        = g_variant_new("(ii@ay)", static_cast<gint32>(image.width()), static_cast<gint32>(image.height()), data);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

GVariant* item_property(const BusItem& item, std::string_view name)
{
    const StatusItemSpec& s = item.spec;
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(s.id.c_str());
    if (name == "Title") {
        const char* app = g_get_application_name();
        return g_variant_new_string(!s.title.empty() ? s.title.c_str() : (app ? app : ""));
    }
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconName")
        return g_variant_new_string(s.image ? "" : icon_name(s.icon).value_or("").c_str());
    if (name == "IconPixmap")
        return pixmaps(s);
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return empty_pixmaps();
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), s.tooltip.c_str(), "");
    // Without an action a click shows the menu.
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(s.action == 0);
    if (name == "Menu")
        return g_variant_new_object_path(MENU_PATH);
    return nullptr;
}

GVariant* menu_property(std::string_view name)
{
    if (name == "Version")
        return g_variant_new_uint32(3);
    if (name == "TextDirection")
        return g_variant_new_string(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
    if (name == "Status")
        return g_variant_new_string("normal");
    if (name == "IconThemePath")
        return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

bool valid_entry(const BusItem& item, std::int32_t id)
{
    return id >= 0 && static_cast<std::size_t>(id) < item.menu.size();
}

// A menu event; false when the item is unknown.
bool menu_event(BusItem& item, std::int32_t id, std::string_view event)
{
    if (!valid_entry(item, id))
        return false;
    if (event == "clicked") {
        const MenuItem* entry = item.menu[static_cast<std::size_t>(id)].item;
        const auto* it = entry ? std::get_if<MenuItem::Item>(&entry->value) : nullptr;
        if (it && it->enabled && it->action != 0) {
            std::uint64_t action = it->action;
            zub_process::ffi_guard::contain([action] { zub_core::menu::dispatch_menu_action(action); });
        }
    } else if (event == "opened" && id == 0) {
        std::string sid = item.spec.id;
        item.tracking = zub_process::ffi_guard::contain([&] { return zub_core::status::begin_menu_tracking(sid); });
    } else if (event == "closed" && id == 0) {
        std::uint64_t token = std::exchange(item.tracking, 0);
        // After the menu's own action, which may come after the close.
        if (token != 0)
            add_idle([id = item.spec.id, token] { zub_core::status::end_menu_tracking(id, token); });
    }
    return true;
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data)
{
    BusItem* item = item_of(data);
    if (!item) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "no such item");
        return;
    }
    std::string_view m = method;
    if (std::string_view(interface) == ITEM_INTERFACE) {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // A plain click runs the item's action; without one the host shows
        // the menu itself (ItemIsMenu), as it does for ContextMenu.
        if (m == "Activate" && item->spec.action != 0) {
            std::uint64_t action = item->spec.action;
            zub_process::ffi_guard::contain([action] { zub_core::menu::dispatch_menu_action(action); });
        }
        return;
    }
    auto invalid = [&](const char* why) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "%s", why);
    };
    if (m == "GetLayout") {
        gint32 parent = 0, depth = -1;
        GVariant* names = nullptr;
        g_variant_get(params, "(ii@as)", &parent, &depth, &names);
        auto wanted = strings_of(zub_base::OwnedVariant(names).get());
        if (!valid_entry(*item, parent))
            return invalid("unknown menu item");
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", item->revision, layout(item->menu, parent, depth, wanted)));
    } else if (m == "GetGroupProperties") {
        GVariant* filled_ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(params, "(@ai@as)", &filled_ids, &names);
        zub_base::OwnedVariant ids(filled_ids);
        auto wanted = strings_of(zub_base::OwnedVariant(names).get());
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
        gsize n = 0;
        const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids.get(), &n, sizeof(gint32)));
        for (gsize i = 0; i < n; ++i)
            if (valid_entry(*item, list[i]))
                g_variant_builder_add(&b, "(i@a{sv})", list[i],
                                      entry_properties(item->menu[static_cast<std::size_t>(list[i])], wanted));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b)));
    } else if (m == "GetProperty") {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(params, "(i&s)", &id, &name);
        if (!valid_entry(*item, id))
            return invalid("unknown menu item");
        zub_base::OwnedVariant props(
            g_variant_ref_sink(entry_properties(item->menu[static_cast<std::size_t>(id)], { name })));
        zub_base::OwnedVariant value(g_variant_lookup_value(props.get(), name, nullptr));
        if (!value)
            return invalid("unknown property");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@v)", g_variant_new_variant(value.get())));
    } else if (m == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
        std::string ev = event;
        // Answer first: the action may change the items and their menus.
        if (!valid_entry(*item, id))
            return invalid("unknown menu item");
        g_dbus_method_invocation_return_value(invocation, nullptr);
        menu_event(*item, id, ev);
    } else if (m == "EventGroup") {
        GVariantIter* filled = nullptr;
        g_variant_get(params, "(a(isvu))", &filled);
        zub_base::OwnedVariantIter events(filled);
        std::vector<std::pair<gint32, std::string>> todo;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        GVariant* value = nullptr;
        guint32 time = 0;
        while (g_variant_iter_next(events.get(), "(i&svu)", &id, &event, &value, &time)) {
            zub_base::OwnedVariant unused(value);
            if (valid_entry(*item, id))
                todo.emplace_back(id, event);
            else
                g_variant_builder_add(&errors, "i", id);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        std::uint64_t serial = item->serial;
        for (const auto& [eid, ev] : todo) {
            // An action among them may have removed the item.
            BusItem* still = item_of(GSIZE_TO_POINTER(serial));
            if (!still)
                break;
            menu_event(*still, eid, ev);
        }
    } else if (m == "AboutToShow") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (m == "AboutToShowGroup") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@ai@ai)",
                                                            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
    }
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
                       GError** error, gpointer data)
{
    BusItem* item = item_of(data);
    GVariant* value = nullptr;
    if (item)
        value = std::string_view(interface) == ITEM_INTERFACE ? item_property(*item, name) : menu_property(name);
    if (!value)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property %s", name);
    return value;
}

const GDBusInterfaceVTable VTABLE = { method_call, get_property, nullptr, { nullptr } };

void register_with_watcher(GDBusConnection* connection, const std::string& name)
{
    g_dbus_connection_call(
        connection, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            zub_base::OwnedError error;
            zub_base::OwnedVariant reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, zub_base::out(error)));
            if (error)
                ZUB_DEBUG(LOG_TARGET, "gtk: the status watcher refused an item ({})", error->message);
        },
        nullptr);
}

void emit(BusItem& item, const char* path, const char* interface, const char* signal, GVariant* args)
{
    g_dbus_connection_emit_signal(item.connection, nullptr, path, interface, signal, args, nullptr);
}

void configure(BusItem& item, const StatusItemSpec& spec)
{
    bool menu_changed = item.spec.menu != spec.menu || item.menu.empty();
    item.spec = spec;
    item.menu.assign(1, Entry {});
    index_menu(item.spec.menu, 0, item.menu);
    if (!item.connection)
        return;
    emit(item, ITEM_PATH, ITEM_INTERFACE, "NewTitle", nullptr);
    emit(item, ITEM_PATH, ITEM_INTERFACE, "NewIcon", nullptr);
    emit(item, ITEM_PATH, ITEM_INTERFACE, "NewToolTip", nullptr);
    if (menu_changed) {
        ++item.revision;
        emit(item, MENU_PATH, MENU_INTERFACE, "LayoutUpdated", g_variant_new("(ui)", item.revision, 0));
    }
}

std::unique_ptr<BusItem> make_item(const StatusItemSpec& spec)
{
    auto item = std::make_unique<BusItem>();
    item->serial = bus().next_serial++;
    item->spec = spec;
    item->menu.assign(1, Entry {});
    index_menu(item->spec.menu, 0, item->menu);
    GDBusNodeInfo* info = node_info();
    item->connection = info ? open_session() : nullptr;
    if (!item->connection)
        return item;
    gpointer data = GSIZE_TO_POINTER(item->serial);
    item->item_registration = g_dbus_connection_register_object(item->connection, ITEM_PATH,
                                                                g_dbus_node_info_lookup_interface(info, ITEM_INTERFACE),
                                                                &VTABLE, data, nullptr, nullptr);
    item->menu_registration = g_dbus_connection_register_object(item->connection, MENU_PATH,
                                                                g_dbus_node_info_lookup_interface(info, MENU_INTERFACE),
                                                                &VTABLE, data, nullptr, nullptr);
    // The name hosts look for; the connection's own name when it is taken.
    std::string wanted = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), item->serial);
    zub_base::OwnedVariant reply(g_dbus_connection_call_sync(
        item->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", wanted.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr));
    guint32 answer = 0;
    if (reply)
        g_variant_get(reply.get(), "(u)", &answer);
    item->name = answer == 1 ? wanted : g_dbus_connection_get_unique_name(item->connection);
    // Registered now if a watcher runs, and again whenever one starts.
    item->watch = g_bus_watch_name_on_connection(
        item->connection, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection* connection, const gchar*, const gchar*, gpointer d) {
            if (BusItem* it = item_of(d))
                register_with_watcher(connection, it->name);
        },
        nullptr, data, nullptr);
    return item;
}

void drop_item(BusItem& item)
{
    if (!item.connection)
        return;
    if (item.watch)
        g_bus_unwatch_name(item.watch);
    if (item.item_registration)
        g_dbus_connection_unregister_object(item.connection, item.item_registration);
    if (item.menu_registration)
        g_dbus_connection_unregister_object(item.connection, item.menu_registration);
    // Closing gives up the name: watchers and hosts see the item go.
    g_dbus_connection_close(item.connection, nullptr, nullptr, nullptr);
    g_object_unref(item.connection);
    item.connection = nullptr;
}

GDBusConnection* launcher_connection()
{
    // Asked again while there is none: the desktop's bus may come later.
    BusState& st = bus();
    if (!st.launcher)
        st.launcher = open_session();
    return st.launcher;
}

void send_launcher(GVariant* properties)
{
    zub_base::OwnedVariant held(g_variant_ref_sink(properties));
    GDBusConnection* c = launcher_connection();
    if (c) {
        std::string uri = bus().launcher_uri;
        if (uri.empty()) {
            const char* prg = g_get_prgname();
            uri = fmt::format("application://{}.desktop", prg ? prg : "zub");
        }
        std::string path = fmt::format("/com/canonical/unity/launcherentry/{}", g_str_hash(uri.c_str()));
        g_dbus_connection_emit_signal(c, nullptr, path.c_str(), LAUNCHER_INTERFACE, "Update",
                                      g_variant_new("(s@a{sv})", uri.c_str(), properties), nullptr);
    }
}

} // namespace

void show_items(const std::vector<StatusItemSpec>& specs)
{
    auto& items = bus().items;
    std::erase_if(items, [&](const std::unique_ptr<BusItem>& item) {
        bool kept = std::any_of(specs.begin(), specs.end(), [&](const auto& s) { return s.id == item->spec.id; });
        if (!kept)
            drop_item(*item);
        return !kept;
    });
    for (const auto& spec : specs) {
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->spec.id == spec.id; });
        if (it == items.end())
            items.push_back(make_item(spec));
        else if (!((*it)->spec == spec))
            configure(**it, spec);
    }
}

std::optional<std::string> bus_name(const std::string& id)
{
    for (const auto& item : bus().items)
        if (item->spec.id == id && item->connection)
            return item->name;
    return std::nullopt;
}

void set_launcher_id(std::string desktop_id)
{
    if (desktop_id.ends_with(".desktop"))
        desktop_id.resize(desktop_id.size() - 8);
    bus().launcher_uri = desktop_id.empty() ? std::string() : "application://" + desktop_id + ".desktop";
}

void send_badge(std::optional<std::uint64_t> count)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    bool shown = count && *count > 0;
    g_variant_builder_add(
        &b, "{sv}", "count",
        g_variant_new_int64(shown ? static_cast<gint64>(std::min<std::uint64_t>(*count, INT64_MAX)) : 0));
    g_variant_builder_add(&b, "{sv}", "count-visible", g_variant_new_boolean(shown));
    send_launcher(g_variant_builder_end(&b));
}

void send_progress(std::optional<double> fraction)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "progress", g_variant_new_double(fraction.value_or(0)));
    g_variant_builder_add(&b, "{sv}", "progress-visible", g_variant_new_boolean(fraction.has_value()));
    send_launcher(g_variant_builder_end(&b));
}

} // namespace zub_toolkit_gtk::status_bus
