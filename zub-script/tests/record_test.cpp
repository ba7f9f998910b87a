// Action recording on the recording toolkit: events become steps, runs of the
// same action merge, a navigation replaces the tap that caused it, secure
// text never leaves its field, and the file is rewritten whole after every
// change with the labels as comments.

#include "script_support.hpp"

#include <sys/stat.h>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_script/record.hpp>
#include <zub_script_protocol/script.hpp>

using namespace script_support;
namespace ev = zub_spec::events;
namespace ops = zub_script_protocol::ops;
using zub_script_protocol::IfAbsent;
namespace record = zub_script::record;
using zub_base::testing::TempDir;

namespace {

std::string read_all(const std::filesystem::path& path)
{
    auto text = zub_base::read_file(path);
    return text.is_ok() && text.value() ? *text.value() : std::string("(unreadable)");
}

class Recording : public ::testing::Test {
protected:
    ScriptTree ui;
    TempDir dir { "zub-record" };
    std::filesystem::path file = dir.path() / "session.yaml";

    void SetUp() override
    {
        zub_core::nav::NavController level;
        level.segments = [route = m_route] { return *route; };
        level.active = [] { return true; };
        m_token = zub_core::nav::register_nav(std::move(level));
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        zub_core::nav::unregister_nav(m_token);
        record::stop();
        record::log_actions(false);
        record::exclude_prefix("");
        record::clear();
        (void)testing::internal::GetCapturedStdout();
    }
    void send(RNode node, zub_spec::Event event) { zub_core::tree::enqueue_event(node.id(), std::move(event)); }
    void label(RNode node, std::string text)
    {
        zub_core::tree::with_tree([&](TreeOps& t) { t.set_a11y(node, zub_spec::A11yProps { .label = std::move(text) }); });
    }
    std::string printed() { return testing::internal::GetCapturedStdout(); }
    // The route changes as a selector's choice reports it.
    void go(std::vector<std::string> segments, std::optional<std::string_view> label)
    {
        *m_route = segments;
        std::string route;
        for (const std::string& s : segments)
            route += (route.empty() ? "" : "/") + s;
        zub_core::nav::note_navigation(route, label);
    }

private:
    std::shared_ptr<std::vector<std::string>> m_route = std::make_shared<std::vector<std::string>>();
    zub_core::nav::NavToken m_token = 0;
};

TEST_F(Recording, StartingWithAPathWritesTheEmptyScriptAtOncePrivately)
{
    record::start_to_file(file);
    EXPECT_EQ(read_all(file), "flow: []\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(record::is_recording());
    EXPECT_TRUE(record::recording_signal().get_untracked());
    record::stop();
    EXPECT_FALSE(record::recording_signal().get_untracked());
}

TEST_F(Recording, EachKindOfEventBecomesItsStep)
{
    RNode button = ui.button("save");
    RNode field = ui.field("name_field");
    RNode slider = ui.button("zoom_slider");
    RNode picker = ui.button("theme_picker");
    RNode list = ui.button("history_list");
    RNode toggle = ui.button("https_only");
    record::start();
    send(button, ev::Pressed {});
    send(field, ev::TextChanged { "Ada" });
    send(slider, ev::ValueChanged { 0.4 }); // still moving: not recorded
    send(slider, ev::ValueCommitted { 0.5 });
    send(picker, ev::Selected { 2 });
    send(list, ev::Activated { 3 });
    send(toggle, ev::Toggled { true });
    send(field, ev::Submitted {});
    send(button, ev::Focus { true }); // not a recorded kind
    send(toggle, ev::Tap { 5, 5, 2 }); // the middle button's: a tap step would replay the primary one
    EXPECT_EQ(record::steps(),
              (std::vector<zub_script::Step> {
                  ops::Tap { "save", IfAbsent::Fail, 1, std::nullopt, {} },
                  ops::Input { "name_field", "Ada", std::nullopt, std::nullopt },
                  ops::SetValue { "zoom_slider", 0.5 },
                  ops::Select { "theme_picker", 2, IfAbsent::Fail },
                  ops::Activate { "history_list", 3 },
                  ops::Toggle { "https_only", true },
                  ops::Submit { "name_field" },
              }));
    // What the recording holds replays: it reads back as the same steps.
    auto back = zub_script_protocol::format::steps_from_yaml(record::script());
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), record::steps());
}

TEST_F(Recording, TypingMergesIntoOneInputPerFieldAndEchoesEveryKeystroke)
{
    RNode first = ui.field("first");
    RNode second = ui.field("second", { 10, 100, 200, 30 });
    record::start_to_file(file);
    for (const char* text : { "a", "ab", "abc" })
        send(first, ev::TextChanged { text });
    EXPECT_EQ(record::steps().size(), 1u);
    EXPECT_EQ(record::steps()[0], zub_script::Step(ops::Input { "first", "abc", std::nullopt, std::nullopt }));
    send(second, ev::TextChanged { "x" });
    send(first, ev::TextChanged { "abcd" });
    EXPECT_EQ(record::steps().size(), 3u);
    std::string out = printed();
    // A field without a name of its own is named by its text.
    EXPECT_NE(out.find("zub record ▸ input first = \"a\"  \"a\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("zub record ▸ input first = \"abc\"  \"abc\"\n"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    // The file follows every change.
    EXPECT_NE(read_all(file).find("text: abcd"), std::string::npos) << read_all(file);
}

TEST_F(Recording, AFieldNamedByItsTextIsLabelledWithTheTextTheStepTypes)
{
    RNode address = ui.field("address");
    RNode named = ui.field("name_field", { 10, 100, 200, 30 });
    label(named, "Name");
    record::start_to_file(file);
    // The field shows a keystroke only once its event has been handled.
    const char* typed[] = { "a", "ab", "abc" };
    std::string shown;
    for (const char* text : typed) {
        zub_core::tree::with_tree([&](TreeOps& t) { t.set_probe_value(address, shown, 0); });
        send(address, ev::TextChanged { text });
        shown = text;
    }
    send(named, ev::TextChanged { "Ada" });
    const std::string yaml = read_all(file);
    EXPECT_NE(yaml.find("    id: address # \"abc\"\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("    id: name_field # \"Name\"\n"), std::string::npos) << yaml;
    const std::string out = printed();
    testing::internal::CaptureStdout();
    EXPECT_NE(out.find("zub record ▸ input address = \"ab\"  \"ab\"\n"), std::string::npos) << out;
}

TEST_F(Recording, APressAndItsTapGestureAreOneTap)
{
    RNode a = ui.button("a");
    RNode b = ui.button("b", { 10, 60, 100, 40 });
    record::start();
    send(a, ev::Pressed {});
    send(a, ev::Tap { 5, 5 });
    EXPECT_EQ(record::steps().size(), 1u);
    send(b, ev::Tap { 5, 5 }); // a gesture after a press of another element
    EXPECT_EQ(record::steps().size(), 2u);
    // The step interpreter's tap sends the same pair: a replayed tap records once.
    EXPECT_TRUE(zub_script::step(step_of(R"({"op":"tap","id":"a"})")).ok);
    EXPECT_EQ(record::steps().size(), 3u);
}

TEST_F(Recording, ANavigationInTheSamePassReplacesTheTapThatCausedIt)
{
    RNode link = ui.button("history_link");
    RNode later = ui.button("later_link", { 10, 60, 100, 40 });
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.on_event(link, zub_core::tree::EventHandler([this](const zub_spec::Event& e) {
            if (e.is<ev::Pressed>())
                go({ "library", "history" }, "History");
        }));
        t.on_event(later, zub_core::tree::EventHandler([this](const zub_spec::Event& e) {
            if (e.is<ev::Focus>())
                go({ "library", "bookmarks" }, "Bookmarks");
        }));
    });
    record::start();
    send(link, ev::Pressed {});
    EXPECT_EQ(record::steps(), (std::vector<zub_script::Step> { ops::Navigate { "library/history" } }));
    EXPECT_NE(record::script().find("route: library/history"), std::string::npos);

    send(later, ev::Pressed {});
    send(later, ev::Focus { true }); // a pass later, through an event the recorder does not keep
    EXPECT_EQ(record::steps(),
              (std::vector<zub_script::Step> {
                  ops::Navigate { "library/history" },
                  ops::Tap { "later_link", IfAbsent::Fail, 1, std::nullopt, {} },
                  ops::Navigate { "library/bookmarks" },
              }));
    // A change the pump only notices (no label) is not a step: the tap that led to it stays.
    send(link, ev::Tap { 1, 1 });
    go({ "sign-in" }, std::nullopt);
    ASSERT_EQ(record::steps().size(), 4u);
    EXPECT_EQ(record::steps()[3], zub_script::Step(ops::Tap { "history_link", IfAbsent::Fail, 1, std::nullopt, {} }));
    // A chosen one in the same pass replaces that tap; two in a row leave the second.
    go({ "settings" }, "Settings");
    go({ "downloads" }, "Downloads");
    EXPECT_EQ(record::steps().back(), zub_script::Step(ops::Navigate { "downloads" }));
    EXPECT_EQ(record::steps().size(), 4u);
}

// A route that only follows from an input (a sign-in shown for a tap) is
// printed but not recorded: as a navigate step in place of that input, no
// level would open it when the script is played, and the input is lost.
TEST_F(Recording, ANoticedRouteChangeKeepsTheInputThatBroughtItSoTheScriptPlaysBack)
{
    RNode account = ui.button("account_link");
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.on_event(account, zub_core::tree::EventHandler([this](const zub_spec::Event& e) {
                       if (e.is<ev::Pressed>())
                           go({ "sign-in" }, std::nullopt);
                   }));
    });
    record::start();
    send(account, ev::Pressed {});
    EXPECT_EQ(record::steps(),
              (std::vector<zub_script::Step> { ops::Tap { "account_link", IfAbsent::Fail, 1, std::nullopt, {} } }));
    EXPECT_NE(printed().find("zub record ▸ navigate → sign-in\n"), std::string::npos);
    testing::internal::CaptureStdout();
    record::stop();

    go({}, std::nullopt);
    zub_script::Reply as_navigate = zub_script::step(ops::Navigate { "sign-in" });
    EXPECT_FALSE(as_navigate.ok);
    EXPECT_EQ(as_navigate.error, "no route \"sign-in\"");
    for (const zub_script::Step& step : record::steps())
        EXPECT_TRUE(zub_script::step(step).ok) << step.op();
    EXPECT_EQ(zub_core::nav::current_route(), "sign-in");
}

TEST_F(Recording, SecureTextIsRedactedInTheStepTheFileAndTheEcho)
{
    RNode password = ui.field("sign_in_password");
    zub_core::tree::with_tree([&](TreeOps& t) {
        zub_spec::InputTraits traits;
        traits.secure = true;
        t.set_node_input_traits(password, traits);
        t.set_probe_value(password, "hunter2", 0); // what the field shows must not become its label
    });
    record::start_to_file(file);
    send(password, ev::TextChanged { "hunter2" });
    ASSERT_EQ(record::steps().size(), 1u);
    EXPECT_EQ(record::steps()[0],
              zub_script::Step(ops::Input { "sign_in_password", std::string(record::REDACTED), std::nullopt, std::nullopt }));
    std::string written = read_all(file);
    std::string out = printed();
    testing::internal::CaptureStdout();
    EXPECT_EQ(written.find("hunter2"), std::string::npos) << written;
    EXPECT_NE(written.find("<redacted>"), std::string::npos) << written;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    EXPECT_NE(out.find("input sign_in_password = \"<redacted>\""), std::string::npos) << out;
}

TEST_F(Recording, AnAddressTypedWithAPasswordIsRecordedAndEchoedWithoutIt)
{
    RNode address = ui.field("address");
    record::start_to_file(file);
    send(address, ev::TextChanged { "https://ada:hunter2@intranet.example/report" });
    ASSERT_EQ(record::steps().size(), 1u);
    EXPECT_EQ(
        record::steps()[0],
        zub_script::Step(ops::Input { "address", "https://ada@intranet.example/report", std::nullopt, std::nullopt }));
    std::string written = read_all(file);
    std::string out = printed();
    testing::internal::CaptureStdout();
    EXPECT_EQ(written.find("hunter2"), std::string::npos) << written;
    EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
    EXPECT_NE(out.find("input address = \"https://ada@intranet.example/report\""), std::string::npos) << out;
}

TEST_F(Recording, LabelsBecomeCommentsOnTheAnchorLine)
{
    RNode save = ui.button("save");
    RNode zoom = ui.button("zoom_slider", { 10, 60, 100, 40 });
    label(save, "Save  the \"draft\"\n now");
    label(zoom, "Zoom");
    record::start_to_file(file);
    send(save, ev::Pressed {});
    send(zoom, ev::ValueCommitted { 1.0 });
    go({ "library" }, "Library");
    std::string text = read_all(file);
    EXPECT_NE(text.find("    id: save # \"Save the draft now\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    route: library # \"Library\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("# \"Zoom\""), std::string::npos) << text; // set_value steps get no comment
    std::string out = printed();
    testing::internal::CaptureStdout();
    // The echo keeps the quotes as they are.
    EXPECT_NE(out.find("zub record ▸ tap save  \"Save the \"draft\" now\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("zub record ▸ set_value zoom_slider = 1  \"Zoom\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("zub record ▸ navigate → library  \"Library\"\n"), std::string::npos) << out;
    // The commented script reads like the plain one.
    auto back = zub_script_protocol::format::steps_from_yaml(text);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), record::steps());
}

TEST_F(Recording, ExcludedAndUnidentifiedElementsLeaveNoTrace)
{
    RNode inspector = ui.button("zub_inspector_close");
    RNode exact = ui.button("zub_inspector", { 10, 60, 100, 40 });
    RNode anonymous = zub_core::tree::with_tree([&](TreeOps& t) {
        RNode n = t.create_node("zub.button", zub_spec::props::ButtonProps {},
                                std::make_shared<zub_core::layout::LeafLayout>(), {}, true, false, {});
        t.attach(ui.board, n);
        return n;
    });
    record::exclude_prefix("zub_inspector");
    record::start();
    const std::uint64_t before = record::version().get_untracked();
    send(inspector, ev::Pressed {});
    send(exact, ev::Pressed {});
    EXPECT_EQ(record::version().get_untracked(), before + 2); // seen, though not recorded
    send(anonymous, ev::Pressed {});
    EXPECT_EQ(record::version().get_untracked(), before + 2); // not even seen
    EXPECT_TRUE(record::steps().empty());
    EXPECT_EQ(printed().find("zub_inspector"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(record::is_excluded(std::string("zub_inspector"), "zub_inspector"));
    EXPECT_FALSE(record::is_excluded(std::string("zub_inspector"), ""));
    EXPECT_FALSE(record::is_excluded(std::nullopt, "zub"));
}

TEST_F(Recording, StopStartAndClear)
{
    RNode a = ui.button("a");
    record::start_to_file(file);
    send(a, ev::Pressed {});
    record::start(); // while recording: the steps stay, the path too
    send(a, ev::Pressed {});
    EXPECT_EQ(record::steps().size(), 2u);
    record::stop();
    send(a, ev::Pressed {});
    EXPECT_EQ(record::steps().size(), 2u);
    record::clear(); // also after stop, the file then holds the empty script
    EXPECT_EQ(read_all(file), "flow: []\n");
    record::start();
    send(a, ev::Pressed {});
    EXPECT_EQ(record::steps().size(), 1u);
}

TEST_F(Recording, LoggingOnlyPrintsAndRecordsNothing)
{
    RNode a = ui.button("a");
    record::log_actions(true);
    EXPECT_TRUE(record::is_observing());
    send(a, ev::Pressed {});
    go({ "settings" }, std::nullopt);
    go({}, std::nullopt);
    EXPECT_TRUE(record::steps().empty());
    std::string out = printed();
    testing::internal::CaptureStdout();
    EXPECT_NE(out.find("zubscript ▸ tap a  \"a\"\n"), std::string::npos) << out; // a button is named by its title
    EXPECT_NE(out.find("zubscript ▸ navigate → /\n"), std::string::npos) << out;
}

TEST_F(Recording, AnUnwritablePathDoesNotStopRecordingButSaveSaysWhy)
{
    RNode a = ui.button("a");
    record::start_to_file(dir.path() / "missing" / "session.yaml");
    send(a, ev::Pressed {});
    EXPECT_EQ(record::steps().size(), 1u);
    auto saved = record::save(dir.path() / "missing" / "other.yaml");
    ASSERT_TRUE(saved.is_error());
    EXPECT_NE(saved.error().message().find("missing"), std::string::npos);
    ASSERT_TRUE(record::save(file).is_ok());
    EXPECT_EQ(read_all(file), record::script());
}

// Recording into a folder, or below a file, fails for every user, root too.
TEST_F(Recording, APathThatCannotBeWrittenIsAnErrorAtStartAndAtEveryWrite)
{
    std::vector<std::string> errors;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.target == "zub_script" && r.level == zub_base::log::Level::Error)
            errors.emplace_back(r.message);
    });
    ASSERT_TRUE(zub_base::write_file_atomically(dir.path() / "plain", "x").is_ok());
    struct Case {
        std::filesystem::path path;
        std::string cause;
    };
    const Case cases[] = {
        { dir.path(), std::system_category().message(EISDIR) },
        { dir.path() / "plain" / "session.yaml", std::system_category().message(ENOTDIR) },
    };
    RNode a = ui.button("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        errors.clear();
        const std::string said
            = fmt::format("zub-script: the recording cannot be written to {}: {}", c.path.string(), c.cause);
        record::start_to_file(c.path);
        EXPECT_EQ(errors, std::vector<std::string> { said });
        send(a, ev::Pressed {});
        send(a, ev::Pressed {});
        EXPECT_EQ(errors, (std::vector<std::string> { said, said, said }));
        EXPECT_EQ(record::steps().size(), 2u) << "recording goes on";
        record::stop();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    EXPECT_EQ(read_all(dir.path() / "plain"), "x");
}

// A menu-bar item with the given id, role and title.
zub_spec::MenuItem menu_item(std::string title, std::uint64_t action, std::optional<std::string> id = std::nullopt,
                             std::optional<zub_spec::MenuBarRole> role = std::nullopt)
{
    zub_spec::MenuItem m = zub_spec::MenuItem::item(std::move(title), action);
    auto& item = std::get<zub_spec::MenuItem::Item>(m.value);
    item.id = std::move(id);
    item.role = role;
    return m;
}

TEST_F(Recording, MenuCommandsBecomeStepsThatChooseTheItemAgain)
{
    using zub_spec::MenuItem;
    std::vector<std::string> ran;
    auto action = [&](std::string name) { return zub_core::menu::register_menu_action([&ran, name] { ran.push_back(name); }); };
    const std::uint64_t find = action("find"), copy = action("copy"), zoom = action("zoom"), unlisted = action("unlisted");
    zub_core::menu::set_app_menu({
        MenuItem::submenu("Edit", { menu_item("Copy", copy, std::nullopt, zub_spec::MenuBarRole::Copy),
                                    menu_item("Find on Page", find, "menu_find") }),
        MenuItem::submenu("View", { MenuItem::submenu("Zoom", { menu_item("Zoom In", zoom) }) }),
    });
    // A tab's menu is built when it opens; its actions are numbered anew each time.
    RNode tab = ui.button("tab_1");
    label(tab, "Start Page");
    RNode plain = ui.button("plain", { 10, 200, 50, 20 });
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.set_context_menu_fn(tab, zub_spec::MenuBuilder([&](zub_geometry::Point) {
            return std::vector<MenuItem> { menu_item("Duplicate Tab", action("duplicate")),
                                           MenuItem::submenu("Move", { menu_item("To New Window", action("move"), "tab_move_window") }) };
        }));
    });
    auto open_tab_menu = [&] {
        auto builder = zub_core::tree::with_tree([&](TreeOps& t) { return t.context_menu_of(tab); });
        return (*builder)(zub_geometry::Point { 0, 0 });
    };
    auto action_of = [](const std::vector<MenuItem>& items, std::size_t i, std::optional<std::size_t> child = std::nullopt) {
        const MenuItem& m = child ? std::get<MenuItem::Submenu>(items[i].value).children[*child] : items[i];
        return std::get<MenuItem::Item>(m.value).action;
    };
    auto choose = [&](std::uint64_t a) { send(RNode::from_id(zub_spec::NodeId::none()), ev::MenuCommand { a }); };

    record::start_to_file(file);
    choose(find);
    choose(copy);
    choose(zoom);
    auto items = open_tab_menu();
    choose(action_of(items, 0));
    items = open_tab_menu();
    choose(action_of(items, 1, 0));
    choose(unlisted); // an action of no menu: ran, not recorded
    send(plain, ev::Pressed {});
    EXPECT_EQ(ran, (std::vector<std::string> { "find", "copy", "zoom", "duplicate", "move", "unlisted" }))
        << "recording leaves the commands to run";

    ops::Menu by_id, by_role, by_title;
    by_id.id = "menu_find";
    by_role.key = "zub_copy";
    by_title.item = "Zoom In";
    by_title.path = zub_script_protocol::Texts { "View", "Zoom" };
    ops::ContextMenu duplicate, move;
    duplicate.id = move.id = "tab_1";
    duplicate.item = "Duplicate Tab";
    move.item_id = "tab_move_window";
    move.path = zub_script_protocol::Texts { "Move" };
    EXPECT_EQ(record::steps(),
              (std::vector<zub_script::Step> { by_id, by_role, by_title, duplicate, move,
                                               ops::Tap { "plain", IfAbsent::Fail, 1, std::nullopt, {} } }));
    const std::string yaml = read_all(file);
    EXPECT_NE(yaml.find("- menu:\n    id: menu_find # \"Find on Page\"\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("    key: zub_copy # \"Copy\"\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("    item: Zoom In # \"Zoom In\"\n"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("- context_menu:\n    id: tab_1 # \"Duplicate Tab\"\n"), std::string::npos) << yaml;
    const std::string out = printed();
    EXPECT_NE(out.find("zub record ▸ menu menu_find  \"Find on Page\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("zub record ▸ context_menu tab_1 ▸ tab_move_window  \"To New Window\"\n"), std::string::npos) << out;
    testing::internal::CaptureStdout();

    // Played back, each step chooses the same item of the menus built then.
    ran.clear();
    record::stop();
    auto back = zub_script_protocol::format::steps_from_yaml(yaml);
    ASSERT_TRUE(back.is_ok()) << back.error();
    for (const zub_script::Step& step : back.value()) {
        zub_script::Reply reply = zub_script::step(step);
        EXPECT_TRUE(reply.ok) << step.op() << ": " << reply.error.value_or("");
    }
    EXPECT_EQ(ran, (std::vector<std::string> { "find", "copy", "zoom", "duplicate", "move" }));
    zub_core::menu::reset_menus();
}

TEST_F(Recording, AMenuStepIsRecordedAsTheChoiceItMakes)
{
    // The step reports its choice as a chosen native item does, so a session
    // driven by steps records its menu commands too.
    int found = 0;
    zub_core::menu::set_app_menu({ zub_spec::MenuItem::submenu(
        "Edit", { menu_item("Find on Page", zub_core::menu::register_menu_action([&] { ++found; }), "menu_find") }) });
    record::start();
    zub_script::Reply reply = zub_script::step(script_support::step_of(R"({"op":"menu","id":"menu_find"})"));
    EXPECT_TRUE(reply.ok) << reply.error.value_or("");
    EXPECT_EQ(found, 1);
    ops::Menu menu;
    menu.id = "menu_find";
    EXPECT_EQ(record::steps(), (std::vector<zub_script::Step> { menu }));
    zub_core::menu::reset_menus();
}

TEST(RecordingEcho, EveryPrintedFormAsATable)
{
    struct Case {
        zub_script::Step step;
        record::Label label;
        bool recording;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        { ops::Select { "theme_picker", 2, IfAbsent::Fail }, "Theme", true,
          "zub record ▸ select theme_picker = 2  \"Theme\"" },
        { ops::SetValue { "zoom", 1.25 }, std::nullopt, false, "zubscript ▸ set_value zoom = 1.25" },
        { ops::SetValue { "zoom", 1e21 }, std::nullopt, false, "zubscript ▸ set_value zoom = 1000000000000000000000" },
        { ops::Input { "f", std::nullopt, std::nullopt, std::nullopt }, std::nullopt, true,
          "zub record ▸ input f = \"\"" },
        { ops::Activate { "rows", 4 }, "  Recent\tpages ", true, "zub record ▸ activate rows = 4  \"Recent pages\"" },
        { ops::NavBack { true }, std::nullopt, true, "zub record ▸ nav_back: { native: true }" },
        { ops::NavBack { false }, std::nullopt, true, "zub record ▸ nav_back" },
        { ops::Menu { std::nullopt, std::nullopt, "zub_copy", std::nullopt }, "Copy", true,
          "zub record ▸ menu zub_copy  \"Copy\"" },
        { ops::ContextMenu { "tab_2", IfAbsent::Fail, std::nullopt, "Close Tab", std::nullopt, std::nullopt },
          std::nullopt, false, "zubscript ▸ context_menu tab_2 ▸ Close Tab" },
        { ops::Undo {}, std::nullopt, true, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(record::echo_line(c.step, c.label, c.recording), c.line) << c.step.op();
}

} // namespace
