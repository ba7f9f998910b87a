// The combo box: typing and picking land in the text signal, and text that
// came from the field is not patched back into it.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <string>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_pieces/combobox/combobox.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/control_props.hpp>

using namespace pieces_support;
using namespace zub_pieces::combobox;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using Patch = props::ComboPatch;
using Items = std::vector<std::string>;

namespace {

class Combo : public PiecesTest {
protected:
    std::vector<Patch> texts(RNode node)
    {
        std::vector<Patch> out;
        for (const Patch& p : patches<Patch>(node))
            if (std::holds_alternative<Patch::Text>(p.value))
                out.push_back(p);
        return out;
    }
    static Patch text_patch(std::string t) { return Patch { Patch::Text { std::move(t) } }; }

    // The root scope owns them, so they are there before the fixture's scope.
    zub_reactive::Signal<std::string> text =
        zub_reactive::Scope::root().enter([] { return zub_reactive::Signal<std::string>::create(""); });
    zub_reactive::Signal<Items> items =
        zub_reactive::Scope::root().enter([] { return zub_reactive::Signal<Items>::create(Items { "red", "green" }); });
};

} // namespace

TEST_F(Combo, BuildsTheFieldWithItsItemsTextAndPlaceholder)
{
    text.set("blue");
    auto hint = scope.enter([] { return zub_reactive::Signal<std::string>::create("Colour"); });
    RNode node = build(combo_box(text, items).placeholder(hint));
    settle();
    EXPECT_EQ(kind(node), props::COMBO_KIND);
    EXPECT_EQ(props_of<props::ComboProps>(node), (props::ComboProps { { "red", "green" }, "blue", "Colour" }));
    EXPECT_TRUE(zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->flex.grows_horizontally; }));
    hint.set("Shade");
    settle();
    EXPECT_TRUE(patches<Patch>(node).empty()) << "the placeholder is read once, at the build";

    RNode bare = build(combo_box(text, items));
    EXPECT_EQ(props_of<props::ComboProps>(bare).placeholder, "");
}

TEST_F(Combo, TypingIsNotPatchedBackButTheProgramsTextIs)
{
    RNode node = build(combo_box(text, items));
    settle();
    emit(node, ev::TextChanged { "a" });
    emit(node, ev::TextChanged { "ab" });
    settle();
    EXPECT_EQ(text.get_untracked(), "ab");
    EXPECT_TRUE(texts(node).empty()) << "the field shows what was typed already";

    text.set("abc");
    settle();
    EXPECT_EQ(texts(node), std::vector { text_patch("abc") }) << "the echo no longer matches";
    text.set("abc");
    settle();
    EXPECT_EQ(texts(node).size(), 1u) << "the value it holds patches nothing";
    text.set("new");
    settle();
    EXPECT_EQ(texts(node).back(), text_patch("new"));
}

TEST_F(Combo, APickedItemLandsInTheSignalAndTheField)
{
    RNode node = build(combo_box(text, items));
    settle();
    emit(node, ev::Selected { 1 });
    settle();
    EXPECT_EQ(text.get_untracked(), "green");
    EXPECT_EQ(texts(node), std::vector { text_patch("green") });
    emit(node, ev::Selected { 2 });
    emit(node, ev::Toggled { true });
    settle();
    EXPECT_EQ(text.get_untracked(), "green") << "an index past the items and other events are ignored";
    EXPECT_EQ(texts(node).size(), 1u);
}

TEST_F(Combo, NewItemsPatchTheListAndAskForAMeasure)
{
    RNode node = build(combo_box(text, items));
    settle();
    zub_core::tree::with_tree(
        [&](TreeOps& t) { zub_core::layout::measure_node(static_cast<Tree&>(t), node, zub_spec::Proposal {}); });
    items.set(Items { "plum" });
    zub_reactive::flush_sync();
    EXPECT_TRUE(zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->needs_measure; }));
    EXPECT_EQ(patches<Patch>(node), std::vector { Patch { Patch::Items { { "plum" } } } });
    items.set(Items { "plum" });
    settle();
    EXPECT_EQ(patches<Patch>(node).size(), 1u) << "an equal list patches nothing";
}

TEST_F(Combo, SupportIsTheToolkitsAnswer)
{
    for (auto answer : { zub_spec::Support::Native, zub_spec::Support::Emulated, zub_spec::Support::Unsupported }) {
        kit->set_capability(zub_spec::Cap::ComboBox, answer);
        EXPECT_EQ(support(), answer);
    }
}
