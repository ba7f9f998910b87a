#include <algorithm>

#include <gtest/gtest.h>

#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_pieces/leaves/label.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

using namespace pieces_support;
namespace dialogs = zub_pieces::dialogs;
using zub_spec::PresentResult;
using zub_spec::present::ButtonRole;

namespace {

enum class Range { Hour, Day };

PresentResult button(std::size_t i) { return { PresentResult::Button { i } }; }
PresentResult text(std::string t) { return { PresentResult::Text { std::move(t) } }; }
PresentResult files(std::vector<std::string> p) { return { PresentResult::Files { std::move(p) } }; }

// Runs a dialog's future as a main-thread task and keeps its answer.
template <class T>
std::shared_ptr<std::optional<T>> spawn(zub_async::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    struct Await {
        zub_async::Task<T> task;
        std::shared_ptr<std::optional<T>> out;
        zub_async::Poll<void> poll(zub_async::Context& cx)
        {
            auto a = task.poll(cx);
            if (a.is_pending())
                return zub_async::pending;
            *out = a.take();
            return zub_async::Poll<void>::ready();
        }
    };
    zub_core::present::task(Await { std::move(task), out });
    return out;
}

} // namespace

TEST(Alert, ButtonsInOrderAndIndexMapping)
{
    auto alert = dialogs::alert<Range>("Clear history?")
                     .destructive("Everything", Range::Day)
                     .button("Last hour", Range::Hour)
                     .cancel("Cancel")
                     .message("first")
                     .message("second");
    auto spec = std::get<zub_spec::present::Alert>(alert.spec().value);
    EXPECT_EQ(spec.title, "Clear history?");
    EXPECT_EQ(spec.message, "second") << "the later message wins";
    ASSERT_EQ(spec.buttons.size(), 3u);
    EXPECT_EQ(spec.buttons[0].role, ButtonRole::Destructive);
    EXPECT_EQ(spec.buttons[1].role, ButtonRole::Normal);
    EXPECT_EQ(spec.buttons[2].role, ButtonRole::Cancel);
    EXPECT_EQ(spec.buttons[1].title, "Last hour");
    EXPECT_EQ(spec.style, 0);
    EXPECT_EQ(std::get<zub_spec::present::Alert>(dialogs::alert<Range>("x").option().spec().value).style, 1);

    std::vector<std::optional<Range>> answers = { Range::Day, Range::Hour, std::nullopt };
    struct Case {
        PresentResult result;
        std::optional<Range> want;
    };
    Case cases[] = { { button(0), Range::Day }, { button(1), Range::Hour }, { button(2), std::nullopt },
                     { button(7), std::nullopt }, { PresentResult::cancelled(), std::nullopt }, { text("x"), std::nullopt },
                     { files({ "/a" }), std::nullopt } };
    for (const auto& c : cases) {
        auto copy = answers;
        EXPECT_EQ(dialogs::Alert<Range>::map(copy, c.result), c.want);
    }
    EXPECT_TRUE(std::get<zub_spec::present::Alert>(dialogs::alert("Note").spec().value).buttons.empty());
}

TEST(Confirm, CancelFirstAndOnlyIndexOneConfirms)
{
    auto plain = std::get<zub_spec::present::Alert>(dialogs::confirm("Delete?").spec().value);
    ASSERT_EQ(plain.buttons.size(), 2u);
    EXPECT_EQ(plain.buttons[0].role, ButtonRole::Cancel);
    EXPECT_EQ(plain.buttons[0].title, "Cancel");
    EXPECT_EQ(plain.buttons[1].role, ButtonRole::Normal);
    EXPECT_EQ(plain.buttons[1].title, "OK");
    auto destructive = std::get<zub_spec::present::Alert>(
        dialogs::confirm("Delete?").destructive().confirm_label("Remove").confirm_label("Delete").spec().value);
    EXPECT_EQ(destructive.buttons[1].role, ButtonRole::Destructive);
    EXPECT_EQ(destructive.buttons[1].title, "Delete");
    EXPECT_TRUE(dialogs::Confirm::map(button(1)));
    for (const auto& r : { button(0), button(2), PresentResult::cancelled(), text("1") })
        EXPECT_FALSE(dialogs::Confirm::map(r));
}

TEST(Prompt, EmptyTextIsAnAnswerAndTextsAreReadOnce)
{
    EXPECT_EQ(dialogs::Prompt::map(text("")), std::string(""));
    EXPECT_EQ(dialogs::Prompt::map(text("name")), std::string("name"));
    EXPECT_EQ(dialogs::Prompt::map(button(1)), std::nullopt);
    EXPECT_EQ(dialogs::Prompt::map(PresentResult::cancelled()), std::nullopt);

    auto source = zub_reactive::Signal<std::string>::create("before");
    auto prompt = dialogs::prompt("Name?").initial("start").message(source);
    source.set("after");
    auto spec = std::get<zub_spec::present::Prompt>(prompt.spec().value);
    EXPECT_EQ(spec.message, "before") << "a later change does not reach the dialog";
    EXPECT_EQ(spec.text, "start");
    EXPECT_EQ(spec.placeholder, "");
    EXPECT_EQ(spec.ok, "OK");
    EXPECT_EQ(spec.cancel, "Cancel");
}

class DialogFlow : public PiecesTest {
protected:
    // The presentation the toolkit shows, 0 for none.
    std::uint64_t showing_id() const
    {
        for (std::uint64_t i = 1; i < 100; ++i)
            if (kit->showing(i))
                return i;
        return 0;
    }
};

TEST_F(DialogFlow, AwaitingPresentsAndMapsTheAnswer)
{
    kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
    auto confirm = dialogs::confirm("Go?");
    EXPECT_EQ(kit->count("present"), 0u) << "a value shows nothing";
    auto answer = spawn(std::move(confirm).into_future());
    ASSERT_EQ(kit->count("present"), 1u);
    std::uint64_t id = showing_id();
    ASSERT_NE(id, 0u);
    kit->answer(id, button(1));
    kit->deliver_pending();
    settle();
    EXPECT_EQ(*answer, true);
}

TEST_F(DialogFlow, AHandleClosesTheDialogFromCodeAndItAnswersAsCancelled)
{
    kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);

    // Shown, then closed from code: gone from the toolkit, and each kind gives its cancel.
    dialogs::DialogHandle confirm_handle;
    auto confirmed = spawn(dialogs::confirm("Go?").handle(confirm_handle).into_future());
    std::uint64_t id = showing_id();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(confirm_handle.showing());
    confirm_handle.dismiss();
    EXPECT_EQ(kit->showing(id), nullptr);
    EXPECT_EQ(kit->count("dismiss"), 1u);
    settle();
    EXPECT_EQ(*confirmed, false);
    EXPECT_FALSE(confirm_handle.showing());
    EXPECT_FALSE(kit->answer(id, button(1))) << "the toolkit holds nothing more to answer";

    dialogs::DialogHandle prompt_handle;
    auto typed = spawn(dialogs::prompt("Name?").initial("x").handle(prompt_handle).into_future());
    ASSERT_NE(showing_id(), 0u);
    prompt_handle.dismiss();
    settle();
    ASSERT_TRUE(typed->has_value());
    EXPECT_EQ(**typed, std::nullopt);

    // Closed before it is presented: it answers without ever showing.
    dialogs::DialogHandle early;
    early.dismiss();
    std::size_t presented = kit->count("present");
    auto alerted = spawn(dialogs::alert<Range>("Clear?").button("Hour", Range::Hour).handle(early).into_future());
    settle();
    EXPECT_EQ(kit->count("present"), presented);
    ASSERT_TRUE(alerted->has_value());
    EXPECT_EQ(**alerted, std::nullopt);

    // Once answered, closing does nothing.
    dialogs::DialogHandle answered;
    auto later = spawn(dialogs::confirm("Again?").handle(answered).into_future());
    id = showing_id();
    kit->answer(id, button(1));
    kit->deliver_pending();
    settle();
    answered.dismiss();
    settle();
    EXPECT_EQ(*later, true);
    EXPECT_EQ(kit->count("dismiss"), 2u);
}

TEST_F(DialogFlow, ADialogOverAViewIsShownOverThatViewAndOverTheWindowOnceTheViewHasGone)
{
    kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
    RNode page = build(zub_pieces::leaves::label("page"));
    std::uint64_t page_view = view(page).id;

    auto answered = spawn(dialogs::confirm("Leave?").over(page.id()).into_future());
    std::uint64_t id = showing_id();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(kit->count("present"), 0u) << "not modal on the window";
    ASSERT_EQ(kit->count("present_over"), 1u);
    auto over
        = std::find_if(kit->calls().begin(), kit->calls().end(), [](const auto& c) { return c.op == "present_over"; });
    EXPECT_EQ(over->view, page_view) << "shown over the view it names";
    EXPECT_EQ(kit->showing(id)->over, page.id());
    kit->answer(id, button(1));
    kit->deliver_pending();
    settle();
    EXPECT_EQ(*answered, true);

    // A view that is gone leaves the dialog to the window, where it is still answered.
    zub_core::tree::with_tree([&](TreeOps& t) { t.remove_subtree(page); });
    auto late = spawn(dialogs::prompt("Name?").over(page.id()).into_future());
    EXPECT_EQ(kit->count("present"), 1u);
    EXPECT_EQ(kit->count("present_over"), 1u);
    ASSERT_NE(showing_id(), 0u);
}

TEST_F(DialogFlow, ACheckBoxIsDescribedAndItsStateReadFromTheHandle)
{
    kit->open_window(zub_spec::NodeId::from_parts(1, 0), zub_spec::WindowOptions {}, false);
    EXPECT_EQ(std::get<zub_spec::present::Alert>(dialogs::alert("Note").check("Stop").spec().value).check, "Stop");
    EXPECT_EQ(std::get<zub_spec::present::Alert>(dialogs::confirm("Go?").check("Stop").spec().value).check, "Stop");
    EXPECT_EQ(std::get<zub_spec::present::Prompt>(dialogs::prompt("Name?").check("Stop").spec().value).check, "Stop");
    EXPECT_EQ(std::get<zub_spec::present::Alert>(dialogs::confirm("Go?").spec().value).check, std::nullopt);

    struct Case {
        PresentResult result;
        bool answer;
    };
    const Case cases[] = {
        { { PresentResult::Button { 1 }, true }, true },
        { { PresentResult::Button { 0 }, true }, false },
        { { PresentResult::Cancelled {}, true }, false },
        { { PresentResult::Button { 1 }, false }, true },
    };
    for (const auto& c : cases) {
        dialogs::DialogHandle handle;
        auto answer = spawn(dialogs::confirm("Go?").check("Stop").handle(handle).into_future());
        std::uint64_t id = showing_id();
        ASSERT_NE(id, 0u);
        kit->answer(id, c.result);
        kit->deliver_pending();
        settle();
        EXPECT_EQ(*answer, c.answer);
        EXPECT_EQ(handle.checked(), c.result.checked);
    }
}
