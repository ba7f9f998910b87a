#pragma once

// Content that follows the data by being built again: the keyed piece (built
// afresh whenever its key changes), the conditional piece (one of two
// branches), and repeated children (one row per item, reconciled by row
// token so that rows whose key stays keep their scope and nodes). Each lives
// under an invisible host whose flatten mark lets an enclosing stack lay out
// the content as its own children. Everything belongs to the scope current at
// build; replacing content disposes its scope first and removes its nodes second.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/borrow_cell.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/conformance/conformance.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/structure/items.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::structure {

using zub_core::build::PieceFn;

namespace detail {

// The layout-only host with the pass-through layout and the flatten mark.
RNode make_host(BuildCx& cx);

// The state of one replaced-as-a-whole content: the host, the scope that
// owns the content scopes, and the scope of what is shown now.
struct ContentHost {
    RNode host;
    zub_reactive::Scope owner;
    zub_base::BorrowCell<std::optional<zub_reactive::Scope>> content;

    // Disposes what is shown, removes the host's children, then builds what
    // `make` answers (nothing when it is empty) in a new child scope of the
    // owner. Nothing happens once the host has left the tree.
    void replace(zub_base::UniqueFunction<AnyPiece()> make);
};

bool host_exists(RNode host);
void remove_node(RNode node);
void reorder(RNode host, std::vector<RNode> order);

// A class-1 reaction over `source` whose every run, the first included,
// compares the value with the one shown before (the build's value for the
// first run) and calls `changed` untracked when they differ.
template <class V, class Source, class Changed>
void follow_changes(V shown, Source source, Changed changed)
{
    zub_reactive::create_reaction(
        [shown = std::move(shown), source = std::move(source), changed = std::move(changed)]() mutable {
            V value = source();
            if (value == shown)
                return;
            shown = value;
            zub_reactive::untrack([&] { changed(std::move(value)); });
        },
        zub_reactive::EFFECT_CLASS);
}

} // namespace detail

// ---- The keyed piece

template <class K>
class Keyed {
public:
    using KeyFn = zub_base::SharedFunction<std::optional<K>()>;
    using Builder = zub_base::SharedFunction<AnyPiece(const K&)>;

    Keyed(KeyFn key, Builder builder) : m_key(std::move(key)), m_builder(std::move(builder)) {}

    RNode build(BuildCx& cx) &&
    {
        RNode host = detail::make_host(cx);
        auto state = std::make_shared<detail::ContentHost>(detail::ContentHost { host, zub_reactive::Scope::current(), {} });
        auto show = [state, builder = m_builder](const std::optional<K>& key) {
            if (!key)
                return state->replace(nullptr);
            state->replace([builder, k = *key] { return builder(k); });
        };
        std::optional<K> first = zub_reactive::untrack([&] { return m_key(); });
        show(first);
        // A key that moved while the first content was built is caught by the first run.
        detail::follow_changes(std::move(first), [key = m_key] { return key(); }, show);
        return host;
    }

private:
    KeyFn m_key;
    Builder m_builder;
};

// `key` answers an optional key (none shows nothing); `build` any piece for a key.
template <class KeyF, class BuildF>
auto keyed(KeyF key, BuildF build)
{
    using K = typename std::decay_t<std::invoke_result_t<KeyF&>>::value_type;
    return Keyed<K>(std::move(key), [build = std::move(build)](const K& k) mutable { return AnyPiece::make(build(k)); });
}

// A keyed piece whose key is always present.
template <class KeyF, class BuildF>
auto switch_on(KeyF key, BuildF build)
{
    using K = std::decay_t<std::invoke_result_t<KeyF&>>;
    return keyed([key = std::move(key)]() mutable { return std::optional<K>(key()); }, std::move(build));
}

// ---- The conditional piece

class When {
public:
    using Condition = zub_base::SharedFunction<bool()>;
    using Builder = zub_base::SharedFunction<AnyPiece()>;

    When(Condition condition, Builder then_builder)
        : m_condition(std::move(condition)), m_then(std::move(then_builder))
    {
    }

    // The false branch; the last call wins.
    template <class F>
    When otherwise(F otherwise_builder) &&
    {
        m_otherwise = Builder([f = std::move(otherwise_builder)]() mutable { return AnyPiece::make(f()); });
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    Condition m_condition;
    Builder m_then;
    std::optional<Builder> m_otherwise;
};

template <class C, class F>
When when(C condition, F then_builder)
{
    return When(std::move(condition), [f = std::move(then_builder)]() mutable { return AnyPiece::make(f()); });
}

using zub_core::conformance::Case;

// The case's page, or an empty label when the case has none.
AnyPiece guarded_page(Case c);

// ---- Repeated children

namespace detail {

template <class T, class K>
struct EachRow {
    ItemSlot<T, K> slot;
    zub_reactive::Scope scope;
    RNode node;
    std::uint64_t token = 0;
};

template <class T, class K>
struct EachState {
    RNode host;
    zub_reactive::Scope owner;
    std::shared_ptr<ItemsConn<T, K>> conn;
    zub_base::BorrowCell<std::vector<EachRow<T, K>>> rows;
    RowFn<T, K> row;

    // Reuses the first remaining old row of each token (rebound to its new
    // index), builds rows for new tokens at the host's end, tears down what
    // is left, then puts the host's children into data order in one call.
    void reconcile(const std::vector<std::uint64_t>& tokens)
    {
        if (!host_exists(host))
            return;
        std::vector<EachRow<T, K>> old = std::move(*rows.borrow_mut("the rows of repeated children"));
        std::vector<EachRow<T, K>> fresh;
        fresh.reserve(tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const std::uint64_t t = tokens[i];
            auto match = std::find_if(old.begin(), old.end(), [t](const EachRow<T, K>& r) { return r.token == t; });
            if (match != old.end()) {
                EachRow<T, K> kept = std::move(*match);
                old.erase(match);
                conn->rebind(kept.slot, i);
                fresh.push_back(std::move(kept));
                continue;
            }
            zub_reactive::Scope row_scope = owner.enter([] { return zub_reactive::Scope::child(); });
            std::optional<EachRow<T, K>> built = row_scope.enter([&]() -> std::optional<EachRow<T, K>> {
                std::optional<ItemSlot<T, K>> slot = conn->slot_at(i);
                if (!slot)
                    return std::nullopt;
                RNode node = in_row_scope([&] {
                    BuildCx cx(host);
                    return std::move(row(*slot)).build(cx);
                });
                return EachRow<T, K> { *slot, row_scope, node, t };
            });
            if (!built) {
                row_scope.dispose();
                continue;
            }
            fresh.push_back(std::move(*built));
        }
        for (EachRow<T, K>& gone : old) {
            gone.scope.dispose();
            remove_node(gone.node);
        }
        std::vector<RNode> order;
        order.reserve(fresh.size());
        for (const auto& r : fresh)
            order.push_back(r.node);
        reorder(host, std::move(order));
        *rows.borrow_mut("the rows of repeated children") = std::move(fresh);
    }
};

} // namespace detail

// One row piece per item, kept in step with the data by row token.
template <class T, class K, class F>
PieceFn each(Items<T, K> source, F row)
{
    return PieceFn([source = std::move(source), row = row_fn<T, K>(std::move(row))](BuildCx& cx) mutable {
        RNode host = detail::make_host(cx);
        auto state = std::make_shared<detail::EachState<T, K>>();
        state->host = host;
        state->owner = zub_reactive::Scope::current();
        state->conn = std::make_shared<ItemsConn<T, K>>(std::move(source));
        state->row = std::move(row);
        std::vector<std::uint64_t> first = zub_reactive::untrack([&] { return state->conn->refresh(); });
        state->reconcile(first);
        // Every run reconciles (rebinding every kept row), except a first run
        // that finds the tokens the first rows were built for.
        zub_reactive::create_reaction(
            [state, first = std::optional(std::move(first))]() mutable {
                std::vector<std::uint64_t> tokens = state->conn->refresh();
                if (first) {
                    const bool same = *first == tokens;
                    first.reset();
                    if (same)
                        return;
                }
                zub_reactive::untrack([&] { state->reconcile(tokens); });
            },
            zub_reactive::EFFECT_CLASS);
        return host;
    });
}

} // namespace zub_pieces::structure
