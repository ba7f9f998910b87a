#include <gtest/gtest.h>

#include <zub_spec/menu.hpp>

using namespace zub_spec;

TEST(Shortcut, PrimaryAndEquality)
{
    Shortcut k = Shortcut::primary("k");
    EXPECT_EQ(k, (Shortcut { "k", true, false, false, false }));
    Shortcut shifted = k;
    shifted.shift = true;
    EXPECT_NE(k, shifted);
    EXPECT_NE(k, Shortcut::primary("K")) << "keys compare byte for byte";
}

TEST(Shortcut, KeyEquivalents)
{
    struct Case {
        const char* key;
        std::optional<char32_t> want;
    } cases[] = {
        { "Tab", U'\t' },       { "Enter", U'\r' },   { "Return", U'\r' },     { "Space", U' ' },
        { "Delete", char32_t { 8 } }, { "Backspace", char32_t { 8 } }, { "Escape", char32_t { 27 } },
        { "escape", std::nullopt }, { "K", U'k' },   { "k", U'k' },           { ",", U',' },
        { "\xC3\x84", U'\u00E4' }, // Ä becomes ä
        { "", std::nullopt },   { "ab", std::nullopt }, { "F1", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_equivalent(c.key), c.want) << c.key;
}

TEST(MenuItem, ItemEquality)
{
    MenuItem a = MenuItem::item("Open", 5);
    MenuItem b = a;
    EXPECT_EQ(a, b) << "both icons absent";
    std::get<MenuItem::Item>(b.value).icon = Icon::symbol(Symbol::Open);
    EXPECT_NE(a, b) << "differ only in the icon";
    MenuItem c = a;
    std::get<MenuItem::Item>(c.value).checked = false;
    EXPECT_NE(a, c) << "absent check state differs from an unchecked one";
    MenuItem d = a;
    std::get<MenuItem::Item>(d.value).id = "open";
    EXPECT_NE(a, d);
    EXPECT_EQ(MenuItem::separator(), MenuItem::separator());
    EXPECT_NE(MenuItem::separator(), MenuItem::submenu("", {}));
}

TEST(MenuItem, SubmenuEqualityIsRecursive)
{
    MenuItem file = MenuItem::submenu("File", { MenuItem::item("New", 1), MenuItem::separator() });
    MenuItem longer = MenuItem::submenu("File", { MenuItem::item("New", 1), MenuItem::separator(), MenuItem::item("Open", 2) });
    EXPECT_NE(file, longer) << "children differ in count";
    MenuItem nested = MenuItem::submenu("File", { MenuItem::submenu("Recent", { MenuItem::item("a", 3) }) });
    MenuItem nested_other = MenuItem::submenu("File", { MenuItem::submenu("Recent", { MenuItem::item("a", 4) }) });
    EXPECT_NE(nested, nested_other);
    MenuItem with_role = file;
    std::get<MenuItem::Submenu>(with_role.value).role = MenuBarRole::Close;
    EXPECT_NE(file, with_role);
}

TEST(MenuItem, ResolvingRolesTitlesAndActions)
{
    MenuItem::Item settings;
    settings.role = MenuBarRole::Settings;
    settings.action = 42;
    auto s = resolve(settings);
    EXPECT_EQ(s.title, "Settings\xE2\x80\xA6");
    EXPECT_EQ(s.key, U',');
    EXPECT_TRUE(s.command);
    EXPECT_EQ(s.sends_action, 42u);

    MenuItem::Item undo;
    undo.role = MenuBarRole::Undo;
    undo.action = 7;
    auto u = resolve(undo);
    EXPECT_EQ(u.title, "Undo");
    EXPECT_EQ(u.sends_action, 0u) << "edit roles keep the platform action";

    MenuItem::Item redo;
    redo.role = MenuBarRole::Redo;
    auto r = resolve(redo);
    EXPECT_TRUE(r.shift && r.command);
    EXPECT_EQ(r.key, U'z');

    MenuItem::Item full;
    full.role = MenuBarRole::FullScreen;
    full.title = "Full Screen";
    full.shortcut = Shortcut { "Escape", false, false, false, false };
    auto f = resolve(full);
    EXPECT_EQ(f.title, "Full Screen") << "a non-empty title replaces the default";
    EXPECT_EQ(f.key, char32_t { 27 });
    EXPECT_FALSE(f.control) << "the item's shortcut replaces the default key and mask";

    MenuItem::Item plain;
    plain.action = 3;
    plain.enabled = false;
    auto p = resolve(plain);
    EXPECT_EQ(p.title, "");
    EXPECT_FALSE(p.key);
    EXPECT_EQ(p.sends_action, 3u);
    EXPECT_FALSE(p.enabled);

    EXPECT_EQ(role_defaults(MenuBarRole::CheckForUpdates).title, "Check for Updates\xE2\x80\xA6");
    EXPECT_FALSE(role_defaults(MenuBarRole::About).shortcut);
    EXPECT_TRUE(role_defaults(MenuBarRole::FullScreen).shortcut->control);
}
