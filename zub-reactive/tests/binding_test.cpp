#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

namespace {

// An application binding that routes every edit to a handler, as the address field's does.
struct RoutedText {
    Signal<std::string> text;
    std::shared_ptr<std::vector<std::string>> edits;
    std::string read() const { return text.get(); }
    std::string peek() const { return text.get_untracked(); }
    void write(std::string v) const { edits->push_back("write " + v); }
    void write_preview(std::string v) const { edits->push_back("edit " + v); }
    void write_commit(std::string v) const { edits->push_back("edit " + v); }
    void write_teardown(std::string v) const { edits->push_back("edit " + v); }
    void end_preview() const {}
};

// The calling order of an editing widget: previews while typing, one commit
// at the end of the edit, the pending value at teardown.
template <class B>
struct EditCycle {
    B binding;
    std::optional<std::string> pending;
    void type(std::string text)
    {
        pending = text;
        binding.write_preview(std::move(text));
    }
    void submit()
    {
        if (auto v = std::exchange(pending, std::nullopt))
            binding.write_commit(std::move(*v));
    }
    void teardown()
    {
        if (auto v = std::exchange(pending, std::nullopt))
            binding.write_teardown(std::move(*v));
    }
};

} // namespace

static_assert(Binding<Signal<int>, int>);
static_assert(Binding<AnyBinding<int>, int>);
static_assert(Binding<RoutedText, std::string>);

TEST(Bindings, ASignalEditCycleWritesPreviewsAndTheCommitAndIgnoresTeardown)
{
    on_fresh_thread([] {
        auto text = Signal<std::string>::create("");
        std::vector<std::string> seen;
        Effect::create([&] { seen.push_back(text.get()); });
        EditCycle<Signal<std::string>> field { text, {} };
        for (const char* typed : { "a", "ab" }) {
            field.type(typed);
            flush_sync();
        }
        field.submit();
        flush_sync();
        field.submit();
        flush_sync();
        EXPECT_EQ(seen, (std::vector<std::string> { "", "a", "ab", "ab" })) << "three changes, none for the idle submit";

        field.type("abc");
        auto changed = records::node(text.key())->changed_at;
        text.set("ab"); // keep the stored value apart from the pending one
        changed = records::node(text.key())->changed_at;
        field.teardown();
        EXPECT_EQ(text.get(), "ab") << "a teardown write leaves the signal alone";
        EXPECT_EQ(records::node(text.key())->changed_at, changed);
    });
}

TEST(Bindings, AnApplicationBindingGetsEveryEdit)
{
    on_fresh_thread([] {
        auto edits = std::make_shared<std::vector<std::string>>();
        RoutedText routed { Signal<std::string>::create(""), edits };
        EditCycle<RoutedText> field { routed, {} };
        field.type("a");
        field.type("ab");
        field.submit();
        field.type("abc");
        field.teardown();
        EXPECT_EQ(*edits, (std::vector<std::string> { "edit a", "edit ab", "edit ab", "edit abc", "edit abc" }));
    });
}

TEST(Bindings, AnyBindingTracksTheInnerSignalNotTheHolder)
{
    on_fresh_thread([] {
        auto inner = Signal<int>::create(1);
        auto any = AnyBinding<int>::create(inner);
        struct Case {
            const char* what;
            std::function<void()> read;
            bool records_inner;
            bool records_holder;
        } cases[] = {
            { "get", [&] { (void)any.get(); }, true, false },
            { "try_get", [&] { (void)any.try_get(); }, true, true },
            { "get_untracked", [&] { (void)any.get_untracked(); }, false, false },
            { "with", [&] { any.with([](int) {}); }, true, false },
            { "peek of the signal binding", [&] { (void)inner.peek(); }, false, false },
            { "read of the signal binding", [&] { (void)inner.read(); }, true, false },
        };
        for (const auto& c : cases) {
            Scope s = Scope::child();
            Effect e = s.enter([&] { return Effect::create([&] { c.read(); }); });
            auto sources = records::node(e.key())->sources;
            auto has = [&](NodeKey k) { return std::find(sources.begin(), sources.end(), k) != sources.end(); };
            EXPECT_EQ(has(inner.key()), c.records_inner) << c.what;
            EXPECT_EQ(has(any.key()), c.records_holder) << c.what;
            s.dispose();
        }
    });
}

TEST(Bindings, AnyBindingWritesGoThroughTheInnerBinding)
{
    on_fresh_thread([] {
        auto inner = Signal<int>::create(1);
        auto any = AnyBinding<int>::create(inner);
        int runs = 0;
        Effect::create([&] {
            inner.get();
            ++runs;
        });
        any.set(5);
        flush_sync();
        EXPECT_EQ(inner.get(), 5);
        EXPECT_EQ(any.get(), 5);
        EXPECT_EQ(runs, 2);
        any.set_if_changed(5);
        flush_sync();
        EXPECT_EQ(runs, 2) << "an equal value writes nothing";
        any.set_if_changed(6);
        flush_sync();
        EXPECT_EQ(runs, 3);
        any.update([](int&) {});
        flush_sync();
        EXPECT_EQ(runs, 4) << "update writes back whatever the callable did";
        any.with([&](int v) { any.set(v + 1); });
        EXPECT_EQ(inner.get(), 7) << "with lends a copy, so writing the same binding works";
        any.write_teardown(100);
        any.end_preview();
        EXPECT_EQ(inner.get(), 7);
    });
}

TEST(Bindings, DisposalOfTheHolderOrOfTheWrappedSignal)
{
    on_fresh_thread([] {
        auto inner = Signal<int>::create(1);
        Scope holder_scope = Scope::child();
        auto any = holder_scope.enter([&] { return AnyBinding<int>::create(inner); });
        holder_scope.dispose();
        EXPECT_FALSE(any.try_get().has_value());
        std::string text = panic_text_of([&] { (void)any.get(); });
        EXPECT_EQ(text.rfind("zub-reactive: read of disposed Signal created at ", 0), 0u) << text;
        EXPECT_NE(text.find("binding.hpp"), std::string::npos) << "names the fixed site: " << text;
        EXPECT_EQ(inner.get(), 1) << "the wrapped signal lives on";

        Scope inner_scope = Scope::child();
        auto wrapped = inner_scope.enter([] { return Signal<int>::create(2); });
        auto any2 = AnyBinding<int>::create(wrapped);
        inner_scope.dispose();
        any2.set(3); // a silent no-op
        EXPECT_NE(panic_text_of([&] { (void)any2.get(); }).find("binding_test.cpp"), std::string::npos)
            << "names the wrapped signal's site";
        EXPECT_NE(panic_text_of([&] { (void)any2.try_get(); }), "") << "the holder is alive";
    });
}
