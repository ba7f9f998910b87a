// Scrolling, menu, toolbar, assertion, capture and navigation steps against
// the recording toolkit and the engine's services.

#include "script_support.hpp"

#include <nlohmann/json.hpp>

#include <zub_core/menu/menu.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_script/png.hpp>

using namespace script_support;
namespace ev = zub_spec::events;
using zub_spec::MenuItem;
using zub_spec::ToolbarItem;
using zub_spec::ToolbarValue;

namespace {

class Steps : public ::testing::Test {
protected:
    ScriptTree ui;
    Reply run(std::string_view json) { return zub_script::step(step_of(json)); }
    void TearDown() override
    {
        zub_core::toolbar::reset_toolbars();
        zub_core::menu::reset_menus();
    }
};

void expect_failure(const Reply& reply, std::string_view error, bool retryable)
{
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error.value_or("(none)"), error);
    EXPECT_EQ(reply.retryable, retryable);
}

TEST_F(Steps, ScrollToNeedsAScrollViewAndAKnownEdge)
{
    ui.button("row");
    expect_failure(run(R"({"op":"scroll_to","id":"row"})"), R"(scroll_to: "row" has no enclosing scroll)", true);
    expect_failure(run(R"({"op":"scroll_to","id":"row","edge":"Top"})"),
                   R"(scroll_to: unknown edge "Top" (top|bottom|leading|trailing))", false);
    expect_failure(run(R"({"op":"scroll_to","id":"row","y":200})"),
                   R"(scroll_to: "row" does not support this scroll target)", true);
    expect_failure(run(R"({"op":"reorder","id":"row","from":0,"to":1})"), R"(reorder "row" 0->1: no list at this node)",
                   false);
    expect_failure(run(R"({"op":"expand","id":"row","row":"a"})"), R"(expand "row": no tree at this node)", false);
    expect_failure(run(R"({"op":"swipe_row","id":"row","row":0,"edge":"up"})"),
                   R"(swipe_row "row": edge "up" (leading|trailing))", false);
}

TEST_F(Steps, MenuFindsItemsByIdTitleOrRoleUnderAPath)
{
    std::vector<std::string> ran;
    auto action = [&](std::string name) { return zub_core::menu::register_menu_action([&ran, name] { ran.push_back(name); }); };
    auto item = [&](std::string title, std::uint64_t id, std::optional<zub_spec::MenuBarRole> role = std::nullopt,
                    bool enabled = true, std::optional<std::string> item_id = std::nullopt) {
        MenuItem m = MenuItem::item(std::move(title), id);
        auto& i = std::get<MenuItem::Item>(m.value);
        i.role = role;
        i.enabled = enabled;
        i.id = std::move(item_id);
        return m;
    };
    std::uint64_t copy = action("copy"), outer = action("outer"), inner = action("inner");
    zub_core::menu::set_app_menu({
        MenuItem::submenu("Edit", { item("Duplicate", copy, zub_spec::MenuBarRole::Copy),
                                    item("Export", outer, std::nullopt, true, "menu_export"),
                                    MenuItem::separator(),
                                    MenuItem::submenu("More", { item("Export", inner) }),
                                    item("Greyed", action("greyed"), std::nullopt, false),
                                    item("Native", 0) }),
    });
    EXPECT_TRUE(run(R"({"op":"menu","key":"zub_copy"})").ok);
    EXPECT_TRUE(run(R"({"op":"menu","id":"menu_export"})").ok);
    EXPECT_TRUE(run(R"({"op":"menu","item":"Export","path":["More"]})").ok);
    EXPECT_TRUE(run(R"({"op":"menu","item":"Export","path":["Edit"]})").ok);
    EXPECT_EQ(ran, (std::vector<std::string> { "copy", "outer", "inner", "outer" }));

    expect_failure(run(R"({"op":"menu","item":"Export"})"),
                   R"(menu: "Export" is ambiguous — disambiguate with path: ["Edit", "Edit ▸ More"])", false);
    expect_failure(run(R"({"op":"menu","item":"Greyed"})"), R"(menu: "Greyed" is disabled)", true);
    expect_failure(run(R"({"op":"menu","item":"Native"})"),
                   R"(menu: "Native" runs a native selector (no zub action) — not invokable from zubscript)", false);
    expect_failure(run(R"({"op":"menu","item":"Nothing"})"), R"(menu: no item "Nothing")", true);
    expect_failure(run(R"({"op":"menu"})"), "menu: needs `id:`, `item:` or `key:`", false);
}

TEST_F(Steps, MenuReachesTheFrameworksQuitWithoutAnItemOfItsOwn)
{
    // The application's menus hold no Quit: the toolkit adds it to the application menu.
    zub_core::menu::set_app_menu({ MenuItem::submenu("File", { MenuItem::item("Open", zub_core::menu::register_menu_action([] {})) }) });
    // The quit action's handler is watched here instead of ending the test's thread.
    std::uint64_t quit = zub_core::windows::quit_action_id();
    EXPECT_NE(quit, 0u);
    EXPECT_EQ(zub_core::windows::quit_action_id(), quit) << "registered once";
    int quits = 0;
    zub_core::menu::rebind_action(zub_core::menu::register_menu_action([&] { ++quits; }), quit);
    auto reply = run(R"({"op":"menu","key":"zub_quit"})");
    EXPECT_TRUE(reply.ok) << reply.error.value_or("");
    EXPECT_EQ(quits, 1) << "the step sends the framework's Quit";
    // Keys of commands nobody registered stay unknown.
    expect_failure(run(R"({"op":"menu","key":"zub_check_for_updates"})"), R"(menu: no item "Check for Updates…")", true);
}

TEST_F(Steps, MenuSendsTheWindowServicesStockCommandsWithoutItemsOfTheirOwn)
{
    zub_core::menu::set_app_menu({ MenuItem::submenu("File", { MenuItem::item("Open", zub_core::menu::register_menu_action([] {})) }) });
    int abouts = 0, preferences = 0;
    zub_core::windows::register_about([&] { ++abouts; });
    zub_core::windows::register_preferences_with(zub_spec::WindowOptions {}, [] {
        return zub_core::build::AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx& cx) { return cx.layout_only(nullptr, {}, false); }));
    });
    // The preferences action is watched here instead of opening its window.
    zub_core::menu::rebind_action(zub_core::menu::register_menu_action([&] { ++preferences; }),
                                  zub_core::windows::preferences_action_id());
    for (const char* key : { "zub_about", "zub_preferences" }) {
        auto reply = zub_script::step(step_of(nlohmann::json { { "op", "menu" }, { "key", key } }.dump()));
        EXPECT_TRUE(reply.ok) << key << ": " << reply.error.value_or("");
    }
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(preferences, 1);
    zub_core::windows::reset_windows();
}

TEST_F(Steps, ContextMenuBuildsTheElementsMenuAndRunsOneItem)
{
    RNode row = ui.button("row");
    int deleted = 0;
    std::uint64_t del = zub_core::menu::register_menu_action([&] { ++deleted; });
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.set_context_menu_fn(row, zub_spec::MenuBuilder([del](zub_geometry::Point) {
            return std::vector<MenuItem> { MenuItem::item("Delete", del) };
        }));
    });
    ui.button("plain", { 10, 200, 50, 20 });
    EXPECT_TRUE(run(R"({"op":"context_menu","id":"row","item":"Delete"})").ok);
    EXPECT_EQ(deleted, 1);
    expect_failure(run(R"({"op":"context_menu","id":"plain","item":"Delete"})"),
                   R"(context_menu "plain": the element has no menu)", true);
    expect_failure(run(R"({"op":"context_menu","id":"row"})"), "context_menu: needs `item_id:`, `item:` or `key:`",
                   false);
    EXPECT_TRUE(run(R"({"op":"context_menu","id":"gone","item":"Delete","if_present":true})").ok);
}

TEST_F(Steps, ToolbarDeliversPressesTogglesSegmentsAndText)
{
    namespace tb = zub_core::toolbar;
    std::vector<std::string> got;
    auto value_action = [&](std::string name) {
        return tb::register_toolbar_value([&got, name](const ToolbarValue& v) {
            std::string what = name + ":";
            if (auto* t = std::get_if<ToolbarValue::Text>(&v.value))
                what += "text " + t->text;
            else if (auto* s = std::get_if<ToolbarValue::Submit>(&v.value))
                what += "submit " + s->text;
            else if (auto* o = std::get_if<ToolbarValue::Toggle>(&v.value))
                what += o->on ? "on" : "off";
            else if (auto* i = std::get_if<ToolbarValue::Select>(&v.value))
                what += "segment " + std::to_string(i->index);
            got.push_back(what);
        });
    };
    auto make = [](std::string id, zub_spec::ToolbarItemKind kind, std::uint64_t action, bool enabled = true) {
        ToolbarItem item;
        item.id = id;
        item.title = id;
        item.kind = std::move(kind);
        item.action = action;
        item.enabled = enabled;
        return item;
    };
    using Kind = zub_spec::ToolbarItemKind;
    std::uint64_t reload = zub_core::menu::register_menu_action([&] { got.push_back("reload"); });
    tb::register_contribution(tb::Chrome::window(ui.root),
                              { make("reload", Kind { Kind::Button {} }, reload),
                                make("pin", Kind { Kind::Toggle { false } }, value_action("pin")),
                                make("view", Kind { Kind::Segmented { { zub_spec::ToolbarSegment {}, zub_spec::ToolbarSegment {} }, 0 } }, value_action("view")),
                                make("find", Kind { Kind::Search {} }, value_action("find")),
                                make("off", Kind { Kind::Button {} }, reload, false),
                                make("inert", Kind { Kind::Button {} }, 0) });
    EXPECT_TRUE(run(R"({"op":"toolbar","item":"reload"})").ok);
    EXPECT_TRUE(run(R"({"op":"toolbar","item":"pin","on":true})").ok);
    EXPECT_TRUE(run(R"({"op":"toolbar","item":"view","index":1})").ok);
    EXPECT_TRUE(run(R"({"op":"toolbar","item":"find","text":"cats","submit":true})").ok);
    // Text goes in as typed, then is submitted.
    EXPECT_EQ(got, (std::vector<std::string> { "reload", "pin:on", "view:segment 1", "find:text cats",
                                               "find:submit cats" }));

    expect_failure(run(R"({"op":"toolbar","item":"view"})"), R"(toolbar: "view" is segmented — say `index: <n>`)", false);
    expect_failure(run(R"({"op":"toolbar","item":"view","index":2})"), R"(toolbar: "view" has 2 segments, asked for 2)",
                   false);
    expect_failure(run(R"({"op":"toolbar","item":"pin"})"), R"(toolbar: "pin" is a toggle — say `on: true` or `on: false`)",
                   false);
    expect_failure(run(R"({"op":"toolbar","item":"find","submit":true})"),
                   R"(toolbar: submitting "find" needs `text:` (or `key:`))", false);
    expect_failure(run(R"({"op":"toolbar","item":"off"})"), R"(toolbar: "off" is disabled)", false);
    expect_failure(run(R"({"op":"toolbar","item":"inert"})"), R"(toolbar: "inert" has no command)", false);
    expect_failure(run(R"({"op":"toolbar","item":"missing"})"), R"(toolbar: no item "missing")", true);
}

TEST_F(Steps, AssertionsCompareTextValuesFramesAndPresence)
{
    ui.label("title", "Hello \u2068World\u2069");
    zub_spec::props::SliderProps slider;
    slider.value = 3.4;
    ui.add("zub.slider", slider, "level", { 10, 200, 100.9, 30 });
    ui.button("flat", { 0, 300, 50, 0 });

    EXPECT_TRUE(run(R"({"op":"assert_text","id":"title","text":"Hello World"})").ok);
    expect_failure(run(R"({"op":"assert_text","id":"title","text":"Bye"})"),
                   R"("title": expected "Bye", found "Hello World")", true);
    EXPECT_TRUE(run(R"({"op":"assert_value","id":"level","value":3})").ok);
    expect_failure(run(R"({"op":"assert_value","id":"level","value":4})"),
                   R"("level": expected 4, probe text="" value=3.4 flag=false)", true);
    EXPECT_FALSE(run(R"({"op":"assert_value","id":"level","value":null})").ok);
    EXPECT_TRUE(run(R"({"op":"assert_value","id":"level","value":false})").ok);

    EXPECT_TRUE(run(R"({"op":"assert_frame","id":"level","width":100})").ok);
    Reply wide = run(R"({"op":"assert_frame","id":"level","width":99.5,"tolerance":0.5})");
    EXPECT_FALSE(wide.ok);
    EXPECT_NE(wide.error.value_or("").find("Zub width 100.9 ≠ 99.5"), std::string::npos) << wide.error.value_or("");
    EXPECT_TRUE(run(R"({"op":"assert_frame","id":"level","x":0,"y":100,"relative_to":"title"})").ok);

    EXPECT_TRUE(run(R"({"op":"assert_missing","id":"gone"})").ok);
    expect_failure(run(R"({"op":"assert_missing","id":"title"})"), R"(element "title" is present)", true);
    EXPECT_TRUE(run(R"({"op":"assert_hidden","id":"flat"})").ok);
    EXPECT_TRUE(run(R"({"op":"assert_hidden","id":"gone"})").ok);
    expect_failure(run(R"({"op":"assert_hidden","id":"title"})"), R"(element "title" is shown)", true);
    expect_failure(run(R"({"op":"wait_for","id":"flat"})"), R"("flat" has no visible frame)", true);
    EXPECT_TRUE(run(R"({"op":"assert_visible","id":"title"})").ok);
    expect_failure(run(R"({"op":"assert_opened_url","url":"https://a.example/"})"),
                   R"("https://a.example/" was not opened (opened: []))", true);
    EXPECT_TRUE(run(R"({"op":"assert_no_placeholders"})").ok);
}

TEST_F(Steps, ScreenshotAndSamplePixelReadTheRecordingToolkitsImage)
{
    // Left half red, right half blue, one green pixel at the point (60, 30);
    // the recording toolkit captures at two pixels per point.
    ui.kit->set_snapshot_painter([](std::uint32_t w, std::uint32_t h, zub_spec::Bytes& rgba) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = rgba.data() + (std::size_t { y } * w + x) * 4;
                bool green = x == 120 && y == 60;
                p[0] = green ? 0 : x < w / 2 ? 200 : 0;
                p[1] = green ? 255 : 0;
                p[2] = green ? 0 : x < w / 2 ? 0 : 200;
                p[3] = 255;
            }
    });
    zub_spec::WindowOptions options;
    options.width = 800;
    options.height = 600;
    zub_core::tree::with_tree([&](TreeOps& t) { (void)t.open_window_root(options, false); });
    ui.button("ok", { 10, 10, 100, 40 });

    Reply shot = run(R"({"op":"screenshot","name":"start"})");
    ASSERT_TRUE(shot.ok) << shot.error.value_or("");
    ASSERT_TRUE(shot.png_base64);
    // Nothing to wait for on this tree: no capture revision.
    EXPECT_FALSE(shot.capture_revision);
    auto bytes = zub_script::b64decode(*shot.png_base64);
    auto image = zub_script::png::decode(bytes);
    ASSERT_TRUE(image.is_ok()) << image.error();
    EXPECT_EQ(image->width, 1600u);
    EXPECT_EQ(image->height, 1200u);
    EXPECT_EQ(image->pixel(120, 60), (std::array<std::uint8_t, 4> { 0, 255, 0, 255 }));
    EXPECT_EQ(image->pixel(1400, 1000), (std::array<std::uint8_t, 4> { 0, 0, 200, 255 }));

    Reply outside = run(R"({"op":"screenshot","name":"x","in_process":false})");
    EXPECT_TRUE(outside.ok);
    EXPECT_FALSE(outside.png_base64);
    EXPECT_FALSE(outside.capture_revision);
    expect_failure(run(R"({"op":"screenshot","name":"x","window":"nope"})"), R"(no window "nope")", true);

    // (0.5, 0.5) of a 100 × 40 element at (10, 10) is the point (60, 30).
    EXPECT_TRUE(run(R"({"op":"sample_pixel","id":"ok","x":0.5,"y":0.5,"color":"#00ff00","tolerance":0})").ok);
    EXPECT_TRUE(run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"#c00000","tolerance":8})").ok);
    // Without a tolerance a channel may be 64 off.
    EXPECT_TRUE(run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"#880000"})").ok);
    expect_failure(run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"#870000"})"),
                   R"("ok" at (0, 0): #c80000 ≠ #870000)", true);
    expect_failure(run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"red"})"),
                   R"(sample_pixel: "red" is not #rrggbb)", false);
    expect_failure(run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"#f00f"})"),
                   R"(sample_pixel: "#f00f" is not #rrggbb)", false);
    expect_failure(run(R"({"op":"sample_pixel","id":"ok","x":10,"y":0.5,"color":"#000000"})"),
                   R"("ok": (2020, 60) is outside the capture)", false);

    ui.kit->set_capability(zub_spec::Cap::Snapshot, zub_spec::Support::Unsupported);
    Reply unread = run(R"({"op":"sample_pixel","id":"ok","x":0,"y":0,"color":"#000000"})");
    EXPECT_TRUE(unread.ok);
    EXPECT_EQ(unread.data->text, R"({"unread":["pixel"]})");
}

TEST_F(Steps, InterpreterOperationsOfNoElement)
{
    Reply mounted = run(R"({"op":"id_mounted"})");
    ASSERT_TRUE(mounted.ok);
    EXPECT_EQ(mounted.data->text, "[]");
    ui.button("ok");
    EXPECT_EQ(run(R"({"op":"id_mounted"})").data->text, R"(["ok"])");
    EXPECT_TRUE(run(R"({"op":"pause","secs":100})").ok); // the caller waits, not the interpreter
    EXPECT_TRUE(run(R"({"op":"expect_exit","within":3})").ok);
    expect_failure(run(R"({"op":"undo"})"), "no undo stack installed", false);
    expect_failure(run(R"({"op":"memory_watch","interval_ms":100})"), "memory_watch requires a transport connection",
                   false);
    Reply memory = run(R"({"op":"memory_usage"})");
    EXPECT_TRUE(memory.ok);
    auto data = nlohmann::json::parse(memory.data->text);
    EXPECT_TRUE(data["bytes"].is_number());
    EXPECT_TRUE(data["limit_bytes"].is_null());
    EXPECT_EQ(data["metric"], "physical_footprint");
    Reply tight = run(R"({"op":"memory_usage","fail_if_above":1})");
    EXPECT_FALSE(tight.ok);
    EXPECT_NE(tight.error.value_or("").find("; exceeds limit"), std::string::npos);
    EXPECT_EQ(run(R"({"op":"tests"})").data->text, "[]");
    ui.kit->set_ui_idle(false);
    expect_failure(run(R"({"op":"wait_idle"})"), "ui transitions still settling", true);
}

TEST_F(Steps, NavigationAndSizeClassSteps)
{
    expect_failure(run(R"({"op":"navigate","route":"nowhere"})"), R"(no route "nowhere")", true);
    expect_failure(run(R"({"op":"deep_link","url":"velto://nowhere"})"), R"(no route for "velto://nowhere")", true);
    expect_failure(run(R"({"op":"size_class","width":"wide"})"),
                   R"(size_class: unknown width "wide" (auto|compact|medium|expanded|large|extra-large))", false);
    expect_failure(run(R"({"op":"size_class","width":"medium","height":"tall"})"),
                   R"(size_class: unknown height "tall" (compact|medium|expanded))", false);
    EXPECT_TRUE(run(R"({"op":"size_class","width":"auto"})").ok);
    EXPECT_TRUE(run(R"({"op":"resize","width":839})").ok);
    EXPECT_TRUE(run(R"({"op":"close_window","window":"nope"})").ok);
    expect_failure(run(R"({"op":"respond","button":0})"), "no modal to respond to", true);
    expect_failure(run(R"({"op":"assert_presented"})"), "no modal presented", true);
    EXPECT_TRUE(run(R"({"op":"assert_not_presented"})").ok);
    EXPECT_TRUE(run(R"({"op":"open_url","url":"https://example.com/"})").ok);
}

} // namespace
