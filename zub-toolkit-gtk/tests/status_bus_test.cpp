// Status items, badge and progress as the desktop sees them: on a session
// bus of the test's own, a small status notifier watcher takes the items'
// registrations, calls them as a panel would and listens for the launcher
// entry's updates.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zub_core/menu/menu.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "internal.hpp"
#include "status_bus.hpp"

namespace zub_toolkit_gtk {
namespace {

using detail::symbol_icon_name;
using testing::pump_until;
using zub_spec::MenuItem;
using zub_spec::StatusItemSpec;

struct Signal {
    std::string sender;
    std::string path;
    std::string interface;
    std::string member;
    GVariant* args = nullptr; // owned
};

// The watcher, on a connection of its own as a panel would be.
class Watcher {
public:
    explicit Watcher(const std::string& address)
    {
        GError* error = nullptr;
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                              | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!bus) {
            ADD_FAILURE() << (error ? error->message : "no connection");
            g_clear_error(&error);
            return;
        }
        info = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
            "<arg name='service' type='s' direction='in'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable
            = { [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer data) {
                   const gchar* service = nullptr;
                   g_variant_get(params, "(&s)", &service);
                   static_cast<Watcher*>(data)->registered.emplace_back(service);
                   g_dbus_method_invocation_return_value(invocation, nullptr);
               },
                nullptr,
                nullptr,
                { nullptr } };
        g_dbus_connection_register_object(bus, status_bus::WATCHER_PATH, info->interfaces[0], &vtable, this, nullptr,
                                          nullptr);
        subscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface, const gchar* member,
               GVariant* args, gpointer data) {
                static_cast<Watcher*>(data)->signals.push_back(
                    Signal { sender ? sender : "", path, interface, member, g_variant_ref(args) });
            },
            this, nullptr);
    }

    ~Watcher()
    {
        for (auto& s : signals)
            g_variant_unref(s.args);
        if (bus) {
            g_dbus_connection_signal_unsubscribe(bus, subscription);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (info)
            g_dbus_node_info_unref(info);
    }

    bool own_name()
    {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                               g_variant_new("(su)", status_bus::WATCHER_NAME, 4u));
        guint32 answer = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &answer);
            g_variant_unref(reply);
        }
        return answer == 1;
    }

    // Calls as a panel does, letting this thread's loop answer meanwhile.
    GVariant* call(const std::string& name, const char* path, const char* interface, const char* method, GVariant* args)
    {
        struct Pending {
            bool done = false;
            GVariant* reply = nullptr;
            std::string error;
        } pending;
        g_dbus_connection_call(
            bus, name.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                GError* error = nullptr;
                p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error) {
                    p->error = error->message;
                    g_error_free(error);
                }
                p->done = true;
            },
            &pending);
        EXPECT_TRUE(pump_until([&] { return pending.done; }));
        last_error = pending.error;
        return pending.reply;
    }

    GVariant* property(const std::string& name, const char* interface, const char* property)
    {
        GVariant* reply = call(name, status_bus::ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface, property));
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    bool has_owner(const std::string& name)
    {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", name.c_str()));
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned != FALSE;
    }

    std::size_t count(std::string_view member) const
    {
        std::size_t n = 0;
        for (const auto& s : signals)
            n += s.member == member;
        return n;
    }

    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* info = nullptr;
    guint subscription = 0;
    std::vector<std::string> registered;
    std::vector<Signal> signals;
    std::string last_error;
};

std::string string_of(GVariant* v)
{
    std::string s = v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "?";
    if (v)
        g_variant_unref(v);
    return s;
}

// The label and id of each item of a layout, depth first.
void labels(GVariant* layout, std::vector<std::pair<std::string, gint32>>& out)
{
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    if (g_variant_lookup(props, "label", "&s", &label))
        out.emplace_back(label, id);
    else if (g_variant_lookup(props, "type", "&s", &type))
        out.emplace_back(std::string("<") + type + ">", id);
    GVariantIter it;
    g_variant_iter_init(&it, children);
    GVariant* child = nullptr;
    while (g_variant_iter_next(&it, "v", &child)) {
        labels(child, out);
        g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
}

class StatusBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto address = testing::start_session_bus();
        ASSERT_TRUE(address);
        watcher = std::make_unique<Watcher>(*address);
        ASSERT_TRUE(watcher->bus);
    }

    void TearDown() override { gtk.set_status_items({}); }

    Gtk gtk;
    std::unique_ptr<Watcher> watcher;
};

TEST_F(StatusBus, AnItemsClickAndItsMenuReachTheirActions)
{
    ASSERT_TRUE(watcher->own_name());
    int clicks = 0;
    int opened = 0;
    std::uint64_t click = zub_core::menu::register_menu_action([&] { ++clicks; });
    std::uint64_t open = zub_core::menu::register_menu_action([&] { ++opened; });
    StatusItemSpec spec;
    spec.id = "sync";
    spec.title = "Sync";
    spec.tooltip = "Up to date";
    spec.action = click;
    MenuItem::Item disabled;
    disabled.title = "Not now";
    disabled.action = open;
    disabled.enabled = false;
    spec.menu = { MenuItem::item("Open_Window", open),
                  { MenuItem::Separator {} },
                  MenuItem::submenu("More", { MenuItem::item("Open", open), { disabled } }) };
    gtk.set_status_items({ spec });
    ASSERT_TRUE(pump_until([&] { return watcher->registered.size() == 1; }));
    std::string name = watcher->registered[0];
    EXPECT_EQ(status_bus::bus_name("sync"), name);

    EXPECT_EQ(string_of(watcher->property(name, status_bus::ITEM_INTERFACE, "Id")), "sync");
    EXPECT_EQ(string_of(watcher->property(name, status_bus::ITEM_INTERFACE, "Title")), "Sync");
    GVariant* is_menu = watcher->property(name, status_bus::ITEM_INTERFACE, "ItemIsMenu");
    ASSERT_TRUE(is_menu);
    EXPECT_FALSE(g_variant_get_boolean(is_menu)) << "a click runs the action";
    g_variant_unref(is_menu);
    GVariant* tip = watcher->property(name, status_bus::ITEM_INTERFACE, "ToolTip");
    ASSERT_TRUE(tip);
    const gchar* tip_title = nullptr;
    g_variant_get(tip, "(&sa(iiay)&ss)", nullptr, nullptr, &tip_title, nullptr);
    EXPECT_STREQ(tip_title, "Up to date");
    g_variant_unref(tip);

    // A panel's click.
    GVariant* r = watcher->call(name, status_bus::ITEM_PATH, status_bus::ITEM_INTERFACE, "Activate",
                                g_variant_new("(ii)", 10, 10));
    ASSERT_TRUE(r) << watcher->last_error;
    g_variant_unref(r);
    EXPECT_TRUE(pump_until([&] { return clicks == 1; }));

    // The menu as the panel draws it, and a pick in it.
    r = watcher->call(name, status_bus::MENU_PATH, status_bus::MENU_INTERFACE, "GetLayout",
                      g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(r) << watcher->last_error;
    GVariant* layout = nullptr;
    guint32 revision = 0;
    g_variant_get(r, "(u@(ia{sv}av))", &revision, &layout);
    std::vector<std::pair<std::string, gint32>> shown;
    labels(layout, shown);
    g_variant_unref(layout);
    g_variant_unref(r);
    ASSERT_EQ(shown.size(), 5u);
    std::vector<std::string> texts;
    for (const auto& [text, id] : shown)
        texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<std::string> { "Open__Window", "<separator>", "More", "Open", "Not now" }));
    struct Pick {
        std::size_t row;
        int opened_after;
    };
    // The nested item runs; a disabled one and the submenu itself do not.
    for (Pick p : { Pick { 3, 1 }, Pick { 4, 1 }, Pick { 2, 1 }, Pick { 0, 2 } }) {
        r = watcher->call(name, status_bus::MENU_PATH, status_bus::MENU_INTERFACE, "Event",
                          g_variant_new("(isvu)", shown[p.row].second, "clicked", g_variant_new_int32(0), 0u));
        ASSERT_TRUE(r) << watcher->last_error;
        g_variant_unref(r);
        pump_until([&] { return opened == p.opened_after; }, std::chrono::milliseconds(500));
        EXPECT_EQ(opened, p.opened_after) << texts[p.row];
    }
    r = watcher->call(name, status_bus::MENU_PATH, status_bus::MENU_INTERFACE, "Event",
                      g_variant_new("(isvu)", 99, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_FALSE(r) << "an unknown item is an error";

    // The same list again says nothing; a new tooltip says so.
    std::size_t tips = watcher->count("NewToolTip");
    gtk.set_status_items({ spec });
    spec.tooltip = "Syncing";
    gtk.set_status_items({ spec });
    ASSERT_TRUE(pump_until([&] { return watcher->count("NewToolTip") == tips + 1; }));
    EXPECT_EQ(watcher->count("LayoutUpdated"), 0u) << "the menu did not change";

    // Without an action the item is its menu.
    StatusItemSpec plain;
    plain.id = "plain";
    plain.menu = { MenuItem::item("Open", open) };
    gtk.set_status_items({ spec, plain });
    ASSERT_TRUE(pump_until([&] { return watcher->registered.size() == 2; }));
    is_menu = watcher->property(watcher->registered[1], status_bus::ITEM_INTERFACE, "ItemIsMenu");
    ASSERT_TRUE(is_menu);
    EXPECT_TRUE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);

    // An item left out leaves the bus; the other stays.
    gtk.set_status_items({ plain });
    EXPECT_TRUE(pump_until([&] { return !watcher->has_owner(name); }));
    EXPECT_TRUE(watcher->has_owner(watcher->registered[1]));
    zub_core::menu::forget_actions({ click, open });
}

// A raster reaches the panel as ARGB in network byte order; a symbol as its
// theme icon name.
TEST_F(StatusBus, ItemImagesReachThePanelAsPixmapsOrIconNames)
{
    ASSERT_TRUE(watcher->own_name());
    auto image = zub_spec::StatusImage::make(
        2, 1, 1.0,
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    ASSERT_TRUE(image.is_ok());
    StatusItemSpec raster;
    raster.id = "raster";
    raster.image = image.value();
    StatusItemSpec symbol;
    symbol.id = "symbol";
    symbol.icon = zub_spec::Icon::symbol(zub_spec::Symbol::Share);
    gtk.set_status_items({ raster, symbol });
    ASSERT_TRUE(pump_until([&] { return watcher->registered.size() == 2; }));
    std::string raster_name = *status_bus::bus_name("raster");
    std::string symbol_name = *status_bus::bus_name("symbol");

    GVariant* pixmaps = watcher->property(raster_name, status_bus::ITEM_INTERFACE, "IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 w = 0, h = 0;
    GVariant* data = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &data);
    gsize n = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(data, &n, 1));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + n), (std::vector<std::uint8_t> { 4, 1, 2, 3, 8, 5, 6, 7 }));
    g_variant_unref(data);
    g_variant_unref(pixmaps);
    EXPECT_EQ(string_of(watcher->property(raster_name, status_bus::ITEM_INTERFACE, "IconName")), "");

    EXPECT_EQ(string_of(watcher->property(symbol_name, status_bus::ITEM_INTERFACE, "IconName")),
              std::string(*symbol_icon_name(zub_spec::Symbol::Share)));
    pixmaps = watcher->property(symbol_name, status_bus::ITEM_INTERFACE, "IconPixmap");
    ASSERT_TRUE(pixmaps);
    EXPECT_EQ(g_variant_n_children(pixmaps), 0u);
    g_variant_unref(pixmaps);
}

TEST_F(StatusBus, ItemsRegisterWithAWatcherThatStartsLater)
{
    gtk.set_status_items({ StatusItemSpec { "late", "Late", "", {}, std::nullopt, std::nullopt, false, 0, false } });
    ASSERT_TRUE(status_bus::bus_name("late"));
    testing::pump_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(watcher->registered.empty());
    ASSERT_TRUE(watcher->own_name());
    ASSERT_TRUE(pump_until([&] { return watcher->registered.size() == 1; }));
    EXPECT_EQ(watcher->registered[0], *status_bus::bus_name("late"));
}

TEST_F(StatusBus, BadgeCountAndProgressReachTheLauncher)
{
    auto updates = [&] {
        std::vector<GVariant*> out;
        for (const auto& s : watcher->signals)
            if (s.interface == status_bus::LAUNCHER_INTERFACE && s.member == "Update")
                out.push_back(s.args);
        return out;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
        GVariant* expected; // floating until compared
        const char* visible_key;
        bool visible;
    };
    std::vector<Case> cases;
    cases.push_back({ "a count shows", [&] { gtk.set_app_badge({ zub_spec::Badge::Count { 5 } }); }, "count",
                      g_variant_new_int64(5), "count-visible", true });
    cases.push_back({ "a count of 0 hides", [&] { gtk.set_app_badge({ zub_spec::Badge::Count { 0 } }); }, "count",
                      g_variant_new_int64(0), "count-visible", false });
    cases.push_back({ "a text is no count", [&] { gtk.set_app_badge({ zub_spec::Badge::Text { "new" } }); }, "count",
                      g_variant_new_int64(0), "count-visible", false });
    cases.push_back({ "progress is clamped", [&] { gtk.set_app_progress(zub_spec::ProgressState::Determinate, 1.7); },
                      "progress", g_variant_new_double(1.0), "progress-visible", true });
    cases.push_back({ "a paused fraction shows", [&] { gtk.set_app_progress(zub_spec::ProgressState::Paused, 0.25); },
                      "progress", g_variant_new_double(0.25), "progress-visible", true });
    cases.push_back({ "cleared progress hides", [&] { gtk.set_app_progress(zub_spec::ProgressState::Cleared, 0.5); },
                      "progress", g_variant_new_double(0), "progress-visible", false });
    for (auto& c : cases) {
        std::size_t before = updates().size();
        c.act();
        g_variant_ref_sink(c.expected);
        ASSERT_TRUE(pump_until([&] { return updates().size() == before + 1; })) << c.what;
        GVariant* args = updates().back();
        const gchar* uri = nullptr;
        GVariant* props = nullptr;
        g_variant_get(args, "(&s@a{sv})", &uri, &props);
        EXPECT_TRUE(std::string_view(uri).starts_with("application://")) << uri;
        EXPECT_TRUE(std::string_view(uri).ends_with(".desktop")) << uri;
        GVariant* value = g_variant_lookup_value(props, c.key, nullptr);
        ASSERT_TRUE(value) << c.what;
        EXPECT_TRUE(g_variant_equal(value, c.expected)) << c.what << ": " << g_variant_print(value, TRUE);
        gboolean visible = !c.visible;
        EXPECT_TRUE(g_variant_lookup(props, c.visible_key, "b", &visible)) << c.what;
        EXPECT_EQ(visible != FALSE, c.visible) << c.what;
        g_variant_unref(value);
        g_variant_unref(props);
        g_variant_unref(c.expected);
    }
    // The same badge again sends nothing.
    std::size_t before = updates().size();
    gtk.set_app_progress(zub_spec::ProgressState::Cleared, 0.5);
    testing::pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(updates().size(), before);
}

} // namespace
} // namespace zub_toolkit_gtk
