// The text field's edit cycle against a binding that records each kind of
// write, its length limit, selection requests and input traits.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <memory>
#include <string>
#include <vector>

#include <zub_pieces/leaves/text_field.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>

using namespace pieces_support;
using namespace zub_pieces::leaves;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

// A text binding over a signal that logs "preview:…", "commit:…" and
// "teardown:…"; a teardown writes nothing, as the address text would not
// either if it were a signal. With `completes`, a preview of "goo" stores "google".
struct RecordingBinding {
    zub_reactive::Signal<std::string> value;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    bool completes = false;

    std::string read() const { return value.get(); }
    std::string peek() const { return value.get_untracked(); }
    void write(std::string v) const { value.set(std::move(v)); }
    void write_preview(std::string v) const
    {
        log->push_back("preview:" + v);
        value.set(completes && v == "goo" ? std::string("google") : std::move(v));
    }
    void write_commit(std::string v) const
    {
        log->push_back("commit:" + v);
        value.set(std::move(v));
    }
    void write_teardown(std::string v) const { log->push_back("teardown:" + v); }
    void end_preview() const {}
};

class TextFields : public PiecesTest {
protected:
    RecordingBinding binding(std::string initial = "")
    {
        return scope.enter([&] { return RecordingBinding { zub_reactive::Signal<std::string>::create(std::move(initial)) }; });
    }
    std::vector<props::TextFieldPatch::Text> texts(RNode node)
    {
        std::vector<props::TextFieldPatch::Text> out;
        for (const auto& p : patches<props::TextFieldPatch>(node))
            if (const auto* t = std::get_if<props::TextFieldPatch::Text>(&p.value))
                out.push_back(*t);
        return out;
    }
};

using Text = props::TextFieldPatch::Text;

} // namespace

TEST_F(TextFields, EditCycle)
{
    RecordingBinding model = binding();
    zub_reactive::Scope field_scope = scope.enter([] { return zub_reactive::Scope::child(); });
    RNode node = field_scope.enter([&] {
        BuildCx cx(root);
        return text_field(model).on_submit([log = model.log] { log->push_back("submit"); }).build(cx);
    });
    settle();

    enum class Do { Type, Return, FocusLost, FocusGained, ModelSet, Teardown };
    struct Step {
        Do action;
        std::string text;
        std::vector<std::string> writes; // what the binding heard, in order
        std::vector<Text> sent; // the text patches the field got
        const char* why;
    };
    std::vector<Step> steps = {
        { Do::Type, "a", { "preview:a" }, { { "a", true } }, "each keystroke previews; the value comes back as an echo" },
        { Do::Type, "ab", { "preview:ab" }, { { "ab", true } }, "" },
        { Do::Type, "abc", { "preview:abc" }, { { "abc", true } }, "" },
        { Do::Return, "", { "commit:abc", "submit" }, {}, "Return commits once more, then submits" },
        { Do::Return, "", { "submit" }, {}, "nothing pending: no write, the submit still runs" },
        { Do::Type, "abcd", { "preview:abcd" }, { { "abcd", true } }, "" },
        { Do::FocusGained, "", {}, {}, "gaining focus does nothing" },
        { Do::FocusLost, "", { "commit:abcd" }, {}, "focus loss commits the pending text once" },
        { Do::FocusLost, "", {}, {}, "a second focus loss writes nothing" },
        { Do::Type, "ab", { "preview:ab" }, { { "ab", true } }, "" },
        { Do::ModelSet, "xyz", {}, { { "xyz", false } }, "a model change replaces the text and drops the pending edit" },
        { Do::FocusLost, "", {}, {}, "the dropped edit is not written over the model" },
        { Do::Type, "q", { "preview:q" }, { { "q", true } }, "" },
        { Do::Teardown, "", { "teardown:q" }, {}, "going away hands the pending text over once" },
    };
    std::size_t heard = 0;
    std::size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.why) + " [" + step.text + "]");
        switch (step.action) {
        case Do::Type: emit(node, ev::TextChanged { step.text }); break;
        case Do::Return: emit(node, ev::Submitted {}); break;
        case Do::FocusLost: emit(node, ev::Focus { false }); break;
        case Do::FocusGained: emit(node, ev::Focus { true }); break;
        case Do::ModelSet: model.value.set(step.text); break;
        case Do::Teardown: field_scope.dispose(); break;
        }
        settle();
        std::vector<std::string> writes(model.log->begin() + static_cast<std::ptrdiff_t>(heard), model.log->end());
        EXPECT_EQ(writes, step.writes);
        heard = model.log->size();
        if (step.action != Do::Teardown) {
            std::vector<Text> all = texts(node);
            EXPECT_EQ(std::vector<Text>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()), step.sent);
            seen = all.size();
        }
    }
    EXPECT_EQ(model.log->size(), heard);
    settle();
    EXPECT_EQ(model.log->back(), "teardown:q") << "and only once";
}

TEST_F(TextFields, AStoredValueOtherThanTheTypedOneIsNoEcho)
{
    RecordingBinding model = binding();
    model.completes = true;
    RNode node = build(text_field(model));
    emit(node, ev::TextChanged { "goo" });
    settle();
    EXPECT_EQ(texts(node), (std::vector<Text> { Text { "google", false } }));
    emit(node, ev::Focus { false });
    EXPECT_EQ(*model.log, std::vector<std::string> { "preview:goo" }) << "the completed value cleared the pending edit";
}

TEST_F(TextFields, TeardownWithASignalWritesNothing)
{
    auto value = scope.enter([] { return zub_reactive::Signal<std::string>::create(""); });
    zub_reactive::Scope inner = scope.enter([] { return zub_reactive::Scope::child(); });
    RNode node = inner.enter([&] {
        BuildCx cx(root);
        return text_field(value).build(cx);
    });
    emit(node, ev::TextChanged { "typed" });
    settle();
    EXPECT_EQ(value.get_untracked(), "typed");
    inner.dispose();
    value.set("later");
    settle();
    EXPECT_EQ(value.get_untracked(), "later");
}

TEST_F(TextFields, TheLengthLimitCountsCharacters)
{
    struct Case {
        std::uint32_t max;
        std::string typed;
        std::string kept;
        bool cut;
    };
    for (const Case& c : { Case { 3, "abcdef", "abc", true }, Case { 3, "abc", "abc", false },
                           Case { 3, "\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e", false },
                           Case { 2, "h\u00e9llo", "h\u00e9", true }, Case { 0, "a", "", true } }) {
        SCOPED_TRACE(c.typed);
        RecordingBinding model = binding();
        RNode node = build(text_field(model).max_length(c.max));
        emit(node, ev::TextChanged { c.typed });
        // The cut text is sent before the binding hears of it; the model's
        // value then comes back as the echo of the cut text.
        // (Nothing comes back when the model already held that text.)
        std::vector<Text> expected = c.cut ? std::vector<Text> { { c.kept, false }, { c.kept, true } }
                                           : std::vector<Text> { { c.kept, true } };
        if (c.kept.empty())
            expected.pop_back();
        settle();
        EXPECT_EQ(texts(node), expected);
        EXPECT_EQ(*model.log, std::vector<std::string> { "preview:" + c.kept });
        EXPECT_EQ(model.value.get_untracked(), c.kept);
    }
}

TEST_F(TextFields, SelectionRequestsAreClampedAndAppliedAtTurnEnd)
{
    RecordingBinding model = binding("hello");
    auto [trigger, range] = scope.enter([] {
        return std::pair(zub_reactive::Trigger::create(),
                         zub_reactive::Signal<std::pair<int, int>>::create(std::pair(10, 2)));
    });
    RNode node = build(text_field(model).select(trigger, [range] { return range.get(); }));
    settle();
    EXPECT_TRUE(patches<props::TextFieldPatch>(node).empty()) << "nothing at build";

    zub_reactive::batch([&] {
        trigger.notify();
        // A later change of the text in the same turn is what the clamp sees.
        model.value.set("hello world");
    });
    // In the same turn as the text, so that no key handled in between finds
    // the new text without its selection.
    EXPECT_EQ(main_queue().size(), 0u);
    auto sent = patches<props::TextFieldPatch>(node);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (props::TextFieldPatch { props::TextFieldPatch::Selection { { 2, 10 } } }));

    model.value.set("abcde");
    trigger.notify();
    settle();
    sent = patches<props::TextFieldPatch>(node);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3], (props::TextFieldPatch { props::TextFieldPatch::Selection { { 2, 5 } } }))
        << "10..2 on five characters selects 2..5";

    scope.dispose();
    trigger.notify();
    settle();
    EXPECT_EQ(main_queue().size(), 0u);
}

TEST_F(TextFields, TheToolkitsSelectionReportsReachTheField)
{
    RecordingBinding model = binding("hello");
    auto heard = std::make_shared<std::vector<std::string>>();
    RNode node = build(text_field(model).on_selection([heard](props::TextSelection at) {
        heard->push_back(std::to_string(at.start) + "-" + std::to_string(at.end));
    }));
    settle();
    struct Case {
        std::string text;
        std::string_view name;
        const char* heard; // nullptr: the report is not passed on
    };
    const Case cases[] = {
        { "1,4", ev::TEXT_SELECTION, "1-4" },
        { "5,2", ev::TEXT_SELECTION, "2-5" }, // a selection made backwards, ascending
        { "3,3", ev::TEXT_SELECTION, "3-3" }, // a caret
        { "3", ev::TEXT_SELECTION, nullptr },
        { "a,2", ev::TEXT_SELECTION, nullptr },
        { ",2", ev::TEXT_SELECTION, nullptr },
        { "1,-2", ev::TEXT_SELECTION, nullptr },
        { "1,2", ev::STEPPER_VALUE, nullptr }, // another report on the same node
    };
    for (const auto& c : cases) {
        heard->clear();
        emit(node, ev::Custom { c.text, c.name, 0 });
        settle();
        if (c.heard)
            EXPECT_EQ(*heard, std::vector<std::string> { c.heard }) << c.text;
        else
            EXPECT_TRUE(heard->empty()) << c.text;
    }
    EXPECT_TRUE(model.log->empty()) << "a selection writes nothing to the binding";
}

TEST_F(TextFields, InputTraitsAreSentOnlyWhenTheySaySomething)
{
    RNode plain = build(text_field(binding()));
    RNode secure = build(text_field(binding()).secure(true));
    RNode url = build(text_field(binding()).content_type(ContentType::Url).input_hint(2));
    RNode limited = build(text_field(binding()).max_length(8));
    auto flag = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode flipping = build(text_field(binding()).read_only(flag));
    settle();
    EXPECT_EQ(kit->calls_named("set_input_traits").size(), 3u) << "secure, URL and limited; the defaults send none";
    EXPECT_TRUE(view(secure).input_traits.secure);
    EXPECT_EQ(view(url).input_traits.content_type, ContentType::Url);
    EXPECT_EQ(view(url).input_traits.keyboard, 2u);
    EXPECT_EQ(view(plain).input_traits, zub_spec::InputTraits {});
    EXPECT_EQ(view(limited).input_traits, zub_spec::InputTraits {}) << "the field keeps its limit itself";

    flag.set(true);
    settle();
    EXPECT_EQ(kit->calls_named("set_input_traits").size(), 4u);
    EXPECT_TRUE(view(flipping).input_traits.read_only);
    flag.set(true);
    settle();
    EXPECT_EQ(kit->calls_named("set_input_traits").size(), 4u) << "an unchanged record is not sent again";
}

TEST_F(TextFields, PropsPlaceholderAndEnabled)
{
    auto hint = scope.enter([] { return zub_reactive::Signal<std::string>::create("Search"); });
    auto enabled = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode node = build(text_field(binding("start")).placeholder(hint).enabled(enabled));
    settle();
    EXPECT_EQ(props_of<props::TextFieldProps>(node), (props::TextFieldProps { "start", "Search", false }));
    EXPECT_EQ(patches<props::TextFieldPatch>(node), std::vector { props::TextFieldPatch { props::TextFieldPatch::Enabled { false } } })
        << "a computed flag is sent once more at build";
    hint.set("Search");
    settle();
    EXPECT_EQ(patches<props::TextFieldPatch>(node).size(), 1u);
    hint.set("Find");
    settle();
    EXPECT_EQ(patches<props::TextFieldPatch>(node).back(), props::TextFieldPatch { props::TextFieldPatch::Placeholder { "Find" } });
    zub_core::build::Flex grows;
    grows.grows_horizontally = true;
    EXPECT_EQ(zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->flex; }), grows);
}
