// The rows of the composed sidebars as the native list and outline show
// them: their images, the progress accessory, updates that reach one row
// without reloading the list, and their context menus.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/cells.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebars.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zub_spec/draw_op.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace {

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
using pieces_support::RNode;
using zub_geometry::Color;
using zub_spec::Handle;
using zub_spec::ImageSource;
using zub_spec::MenuItem;
using zub_spec::testing::MockToolkit;

const Color RED { 1, 0, 0, 1 };
const Color GREEN { 0, 1, 0, 1 };
const Color BLUE { 10.0 / 255, 132.0 / 255, 1.0, 1.0 };

// One destination as the application's data holds it.
struct Dest {
    std::string key;
    std::optional<std::string> icon;
    std::optional<Color> tint;
    std::optional<std::string> second;
    std::optional<std::string> section; // the title of the section it opens
    std::vector<MenuItem> menu;
};

using Progress = std::vector<std::pair<std::string, std::optional<double>>>;

std::string source_name(const ImageSource& source) { return std::get<ImageSource::Named>(source.value).name; }

std::vector<std::string> titles(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const MenuItem& item : items)
        out.push_back(std::get<MenuItem::Item>(item.value).title);
    return out;
}

class SidebarImages : public pieces_support::PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        scope.enter([&] {
            data = zub_reactive::Signal<std::vector<Dest>>::create({});
            progress = zub_reactive::Signal<Progress>::create({});
            selection = zub_reactive::Signal<std::string>::create("a");
        });
    }

    template <class F>
    auto with_tree(F&& f)
    {
        return zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { return f(static_cast<pieces_support::Tree&>(t)); });
    }

    std::shared_ptr<nav::SelItems> items()
    {
        return nav::SelItems::make({ nav::nav_items([d = *data] {
                                       std::vector<nav::SelItem> out;
                                       for (const Dest& dest : d.get()) {
                                           nav::SelItem item;
                                           item.key = dest.key;
                                           item.title = zub_pieces::sources::into_text("T" + dest.key);
                                           item.meta.icon = dest.icon;
                                           item.meta.icon_tint = dest.tint;
                                           item.meta.second_icon = dest.second;
                                           item.meta.menu = dest.menu;
                                           if (dest.section)
                                               item.meta.section = nav::SectionHeader {
                                                   std::nullopt, zub_pieces::sources::into_text(*dest.section)
                                               };
                                           out.push_back(std::move(item));
                                       }
                                       return out;
                                   }) },
                                   {});
    }
    nav::ProgressSource progress_source()
    {
        return nav::ProgressSource([p = *progress] { return p.get(); });
    }

    // The reorder sidebar's list, every row bound into a cell of its own.
    RNode reorder_list()
    {
        auto rules = nav::SidebarDrag::reorder({ [](const nav::Key&) { return true; }, [](nav::Key, nav::Key) {} });
        build(nav::reorder_sidebar(nav::selection_port(*selection), items(), rules, progress_source()));
        settle();
        RNode list = find_kind(root, "zub.list");
        zub_spec::ListSource& source = *view(list).list_source;
        for (std::size_t i = 0; i < source.row_count(); ++i) {
            Handle cell = MockToolkit::make_view();
            source.bind(i, cell);
            cells["row " + std::to_string(i)] = cell;
            row_roots.push_back(with_tree([&](pieces_support::Tree& t) {
                return t.list_state(list)->cells.at(zub_core::tree::cell_key(cell)).root;
            }));
        }
        settle();
        return list;
    }
    // The section sidebar's outline, the nodes of the given ids bound.
    RNode outline(const std::vector<std::string>& ids)
    {
        auto collapsed = scope.enter([] { return zub_reactive::Signal<std::set<std::string>>::create({}); });
        build(nav::section_sidebar(nav::selection_port(*selection), items(),
                                   zub_reactive::AnyBinding<std::set<std::string>>::create(collapsed), {},
                                   progress_source()));
        settle();
        RNode tree = find_kind(root, "zub.tree");
        zub_spec::TreeSource& source = *view(tree).tree_source;
        for (const std::string& id : ids) {
            Handle cell = MockToolkit::make_view();
            source.bind(zub_pieces::structure::key_token(id), cell);
            cells[id] = cell;
            row_roots.push_back(with_tree([&](pieces_support::Tree& t) {
                return t.tree_state(tree)->cells.at(zub_core::tree::cell_key(cell)).root;
            }));
        }
        settle();
        return tree;
    }

    std::vector<RNode> descendants(RNode from)
    {
        std::vector<RNode> out;
        std::vector<RNode> todo { from };
        while (!todo.empty()) {
            RNode n = todo.back();
            todo.pop_back();
            out.push_back(n);
            std::vector<RNode> below = children(n);
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                todo.push_back(*it);
        }
        return out;
    }
    RNode find_kind(RNode from, std::string_view k)
    {
        for (RNode n : descendants(from))
            if (kind(n) == k)
                return n;
        return RNode {};
    }
    std::vector<RNode> all_of(RNode from, std::string_view k)
    {
        std::vector<RNode> out;
        for (RNode n : descendants(from))
            if (kind(n) == k)
                out.push_back(n);
        return out;
    }
    // The node of the row that answers its context menu.
    RNode menu_node(RNode row_root)
    {
        for (RNode n : descendants(row_root))
            if (with_tree([&](pieces_support::Tree& t) { return t.node_handle_any(n).has_value(); }) && view(n).context_menu_fn)
                return n;
        return RNode {};
    }
    std::size_t patch_count(RNode n) { return view(n).patches.size(); }
    std::size_t list_reloads(RNode list)
    {
        std::size_t k = 0;
        for (const auto& p : patches<props::ListPatch>(list))
            k += std::holds_alternative<props::ListPatch::Reload>(p.value);
        return k;
    }
    std::size_t tree_reloads(RNode tree)
    {
        std::size_t k = 0;
        for (const auto& p : patches<props::TreePatch>(tree))
            k += std::holds_alternative<props::TreePatch::Reload>(p.value);
        return k;
    }
    const zub_spec::draw::Stroke& ring(RNode row_root)
    {
        RNode canvas = find_kind(row_root, "zub.canvas");
        EXPECT_FALSE(canvas.is_null());
        const auto& ops = view(canvas).display_list;
        static const zub_spec::draw::Stroke none {};
        if (!ops || ops->size() != 1)
            return none;
        return std::get<zub_spec::draw::Stroke>((*ops)[0].op);
    }

    std::optional<zub_reactive::Signal<std::vector<Dest>>> data;
    std::optional<zub_reactive::Signal<Progress>> progress;
    std::optional<zub_reactive::Signal<std::string>> selection;
    std::map<std::string, Handle> cells;
    std::vector<RNode> row_roots;
};

TEST_F(SidebarImages, ItemRowsShowTheirImagesAndTheProgressOverTheLeadingOne)
{
    data->set({ { "a", "folder", RED, "star", {}, {} },
                { "b", "/icons/b.png", {}, {}, "Tools", {} },
                { "c", {}, {}, "pin", {}, {} } });
    progress->set({ { "a", 0.25 }, { "b", std::nullopt }, { "c", 0.5 } });
    reorder_list();
    ASSERT_EQ(row_roots.size(), 4u) << "a, the Tools header, b, c";
    with_tree([](pieces_support::Tree& t) { t.layout_if_needed(); });

    struct Case {
        const char* why;
        std::size_t row;
        std::vector<std::string> images; // the sources, in row order
        std::vector<bool> templates;
        std::optional<Color> leading_tint;
        const char* accessory; // "ring", "spinner" or ""
    };
    const std::vector<Case> cases = {
        { "names are template images; a fraction shows the ring", 0, { "folder", "star" }, { true, true }, RED, "ring" },
        { "a header row has no images and no progress", 1, {}, {}, {}, "" },
        { "a file path shows its own colours; no fraction spins", 2, { "/icons/b.png" }, { false }, {}, "spinner" },
        { "without a leading image no progress shows, whatever its entry", 3, { "pin" }, { true }, {}, "" },
    };
    for (const Case& c : cases) {
        RNode at = row_roots[c.row];
        std::vector<RNode> images = all_of(at, "zub.image");
        std::vector<std::string> sources;
        std::vector<bool> templates;
        for (RNode image : images) {
            const auto& p = props_of<props::ImageProps>(image);
            sources.push_back(source_name(p.source));
            templates.push_back(p.template_image);
            EXPECT_EQ(view(image).frame.width, 20) << c.why;
            EXPECT_EQ(view(image).frame.height, 20) << c.why;
        }
        EXPECT_EQ(sources, c.images) << c.why;
        EXPECT_EQ(templates, c.templates) << c.why;
        if (!images.empty()) {
            EXPECT_EQ(props_of<props::ImageProps>(images[0]).tint, c.leading_tint) << c.why;
        }
        const bool has_ring = !find_kind(at, "zub.canvas").is_null();
        const bool has_spinner = !find_kind(at, "zub.progress").is_null();
        EXPECT_EQ(has_ring, std::string(c.accessory) == "ring") << c.why;
        EXPECT_EQ(has_spinner, std::string(c.accessory) == "spinner") << c.why;
        if (has_spinner) {
            EXPECT_EQ(props_of<props::ProgressProps>(find_kind(at, "zub.progress")).value, std::nullopt) << c.why;
        }
    }
    // A quarter from twelve o'clock in the icon tint, inset in the 20-point frame.
    const auto& stroke = ring(row_roots[0]);
    EXPECT_EQ(std::get<zub_spec::shape::Arc>(stroke.shape.form), (zub_spec::shape::Arc { -90, 90, { 1, 1, 18, 18 } }));
    EXPECT_EQ(stroke.paint, zub_spec::Paint { RED });
    EXPECT_EQ(stroke.style.width, 2);
}

TEST_F(SidebarImages, AChangedRowIsPatchedInPlaceWithoutReloadingTheList)
{
    data->set({ { "a", "folder", {}, {}, {}, {} }, { "b", "/icons/b.png", {}, {}, {}, {} } });
    progress->set({ { "a", 0.5 } });
    RNode list = reorder_list();
    RNode a_image = find_kind(row_roots[0], "zub.image");
    RNode b_image = find_kind(row_roots[1], "zub.image");
    const std::size_t reloads = list_reloads(list);
    EXPECT_EQ(ring(row_roots[0]).paint, zub_spec::Paint { BLUE }) << "no tint: the blue";

    // A new icon for a: one source patch on a's image, nothing anywhere else.
    data->set({ { "a", "document", {}, {}, {}, {} }, { "b", "/icons/b.png", {}, {}, {}, {} } });
    settle();
    EXPECT_EQ(list_reloads(list), reloads);
    EXPECT_EQ(find_kind(row_roots[0], "zub.image"), a_image) << "the image is not built again";
    EXPECT_EQ(patches<props::ImagePatch>(a_image),
              (std::vector<props::ImagePatch> { { props::ImagePatch::Source { ImageSource::named("document") } } }));
    EXPECT_EQ(patch_count(b_image), 0u);

    // A tint: patched onto the same image, and the ring redraws in it.
    data->set({ { "a", "document", GREEN, {}, {}, {} }, { "b", "/icons/b.png", {}, {}, {}, {} } });
    settle();
    EXPECT_EQ(list_reloads(list), reloads);
    EXPECT_EQ(find_kind(row_roots[0], "zub.image"), a_image);
    EXPECT_EQ(patches<props::ImagePatch>(a_image).back(), (props::ImagePatch { props::ImagePatch::Tint { GREEN } }));
    EXPECT_EQ(ring(row_roots[0]).paint, zub_spec::Paint { GREEN });
    EXPECT_EQ(patch_count(b_image), 0u);

    // A path that becomes a name builds b's image again, as a template.
    data->set({ { "a", "document", GREEN, {}, {}, {} }, { "b", "gear", {}, {}, {}, {} } });
    settle();
    RNode rebuilt = find_kind(row_roots[1], "zub.image");
    EXPECT_NE(rebuilt, b_image);
    EXPECT_TRUE(props_of<props::ImageProps>(rebuilt).template_image);
    EXPECT_EQ(source_name(props_of<props::ImageProps>(rebuilt).source), "gear");

    // Progress: a fraction moves the ring; removing the entry removes the accessory.
    progress->set({ { "a", 1.0 } });
    settle();
    EXPECT_EQ(std::get<zub_spec::shape::Arc>(ring(row_roots[0]).shape.form).sweep, 360);
    progress->set({ { "b", 0.5 } });
    settle();
    EXPECT_TRUE(find_kind(row_roots[0], "zub.canvas").is_null());
    EXPECT_EQ(find_kind(row_roots[0], "zub.image"), a_image);
    EXPECT_EQ(list_reloads(list), reloads);

    // A new row is a change of the keys: that one reloads.
    data->set({ { "a", "document", GREEN, {}, {}, {} }, { "b", "gear", {}, {}, {}, {} }, { "c", {}, {}, {}, {}, {} } });
    settle();
    EXPECT_EQ(list_reloads(list), reloads + 1);
}

TEST_F(SidebarImages, ARowOffersItsCurrentMenuNativelyAndInTheComposedPopup)
{
    auto ran = std::make_shared<std::vector<std::string>>();
    auto menu = [&](std::string title) {
        return scope.enter([&] {
            return zub_pieces::menus::lower_menu_scoped(
                { zub_pieces::menus::menu_entry(title).action([ran, title] { ran->push_back(title); }) });
        });
    };
    data->set({ { "a", {}, {}, {}, {}, menu("Rename") }, { "b", {}, {}, {}, "Tools", {} } });
    RNode list = reorder_list();
    const std::size_t reloads = list_reloads(list);
    RNode a = menu_node(row_roots[0]);
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(kind(a), "zub.container") << "the row itself, so the whole row answers";
    EXPECT_EQ(titles(view(a).context_menu_fn({ 3, 4 })), std::vector<std::string> { "Rename" });
    RNode header = menu_node(row_roots[1]);
    ASSERT_FALSE(header.is_null());
    EXPECT_TRUE(view(header).context_menu_fn({}).empty()) << "a header row has no menu items";
    EXPECT_TRUE(view(menu_node(row_roots[2])).context_menu_fn({}).empty()) << "an item without a menu";

    // The menu follows the data, without a reload.
    data->set({ { "a", {}, {}, {}, {}, menu("Remove") }, { "b", {}, {}, {}, "Tools", {} } });
    settle();
    EXPECT_EQ(list_reloads(list), reloads);
    std::vector<MenuItem> now = view(a).context_menu_fn({});
    EXPECT_EQ(titles(now), std::vector<std::string> { "Remove" });
    zub_core::menu::dispatch_menu_action(std::get<MenuItem::Item>(now[0].value).action);
    EXPECT_EQ(*ran, std::vector<std::string> { "Remove" });

    // A toolkit without native context menus reports the request: the composed popup shows the same items.
    emit(a, zub_spec::events::MenuRequested { 2, 2, 40, 20 });
    settle();
    RNode cover = find_kind(row_roots[0], "zub.cover");
    ASSERT_FALSE(cover.is_null());
    RNode entry;
    for (RNode n : descendants(cover))
        if (zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { return t.node_id(n); })
            == std::optional<std::string>("zub_menu_item:0"))
            entry = n;
    ASSERT_FALSE(entry.is_null());
    emit(entry, zub_spec::events::Tap {});
    settle();
    EXPECT_EQ(*ran, (std::vector<std::string> { "Remove", "Remove" }));
}

TEST_F(SidebarImages, OutlineRowsFollowTheirOwnSignalToo)
{
    auto rename = scope.enter([] { return zub_pieces::menus::lower_menu_scoped({ zub_pieces::menus::menu_entry("Rename") }); });
    data->set({ { "a", "folder", {}, {}, {}, {} }, { "b", "star", RED, "pin", "Tools", rename } });
    progress->set({ { "b", std::nullopt } });
    RNode tree = outline({ "item:a", "header:b", "item:b" });
    const std::size_t reloads = tree_reloads(tree);
    EXPECT_TRUE(all_of(row_roots[1], "zub.image").empty()) << "a header row";
    std::vector<RNode> images = all_of(row_roots[2], "zub.image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(props_of<props::ImageProps>(images[0]).tint, RED);
    EXPECT_FALSE(find_kind(row_roots[2], "zub.progress").is_null());
    EXPECT_EQ(titles(view(menu_node(row_roots[2])).context_menu_fn({})), std::vector<std::string> { "Rename" });
    EXPECT_TRUE(view(menu_node(row_roots[1])).context_menu_fn({}).empty());

    data->set({ { "a", "folder", {}, {}, {}, {} }, { "b", "star", GREEN, "pin", "Tools", rename } });
    settle();
    EXPECT_EQ(tree_reloads(tree), reloads);
    EXPECT_EQ(patches<props::ImagePatch>(images[0]), (std::vector<props::ImagePatch> { { props::ImagePatch::Tint { GREEN } } }));
    EXPECT_EQ(patch_count(images[1]), 0u) << "the trailing image keeps its own tint";
    EXPECT_EQ(patch_count(find_kind(row_roots[0], "zub.image")), 0u) << "another row";
}

} // namespace
