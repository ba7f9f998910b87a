#include <zub_persistence/query.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "value_order.hpp"

namespace zub_persistence {

namespace detail {
PredBox::PredBox(Pred p) : m_node(std::make_unique<Pred>(std::move(p))) { }
PredBox::PredBox(const PredBox& other) : m_node(std::make_unique<Pred>(*other.m_node)) { }
PredBox& PredBox::operator=(const PredBox& other)
{
    if (this != &other)
        m_node = std::make_unique<Pred>(*other.m_node);
    return *this;
}
PredBox::~PredBox() = default;
} // namespace detail

namespace {
int kind_rank(const Value& v)
{
    switch (v.tag()) {
    case Value::Tag::Null: return 0;
    case Value::Tag::Int:
    case Value::Tag::Real: return 1;
    case Value::Tag::Text: return 2;
    case Value::Tag::Blob: return 3;
    }
    return 0;
}

// IEEE total order as a signed integer key.
std::int64_t total_key(double d)
{
    auto bits = std::bit_cast<std::int64_t>(d);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

template <class Bytes>
std::strong_ordering bytewise(const Bytes& a, const Bytes& b)
{
    std::size_t n = std::min(a.size(), b.size());
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.size() <=> b.size();
}

void sort_values(std::vector<Value>& values)
{
    std::stable_sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return compare_values(a, b) < 0; });
}

template <class L>
void push_once(L& out, std::string_view name)
{
    if (std::find(out.begin(), out.end(), name) == out.end())
        out.push_back(name);
}
} // namespace

bool detail::same_content(const Value& a, const Value& b)
{
    if (a.tag() != b.tag())
        return false;
    switch (a.tag()) {
    case Value::Tag::Null: return true;
    case Value::Tag::Int: return a.int_unchecked() == b.int_unchecked();
    case Value::Tag::Real: return a.real_unchecked() == b.real_unchecked();
    case Value::Tag::Text: return a.text_unchecked() == b.text_unchecked();
    case Value::Tag::Blob: return a.blob_unchecked() == b.blob_unchecked();
    }
    return false;
}

std::strong_ordering compare_values(const Value& a, const Value& b)
{
    int ra = kind_rank(a), rb = kind_rank(b);
    if (ra != rb)
        return ra <=> rb;
    switch (a.tag()) {
    case Value::Tag::Null: return std::strong_ordering::equal;
    case Value::Tag::Int:
    case Value::Tag::Real: {
        if (a.is_int() && b.is_int())
            return a.int_unchecked() <=> b.int_unchecked();
        double x = a.is_int() ? static_cast<double>(a.int_unchecked()) : a.real_unchecked();
        double y = b.is_int() ? static_cast<double>(b.int_unchecked()) : b.real_unchecked();
        return total_key(x) <=> total_key(y);
    }
    case Value::Tag::Text: return bytewise(a.text_unchecked(), b.text_unchecked());
    case Value::Tag::Blob: return bytewise(a.blob_unchecked(), b.blob_unchecked());
    }
    return std::strong_ordering::equal;
}

bool in_set(std::span<const Value> sorted, const Value& probe)
{
    auto it = std::partition_point(sorted.begin(), sorted.end(), [&](const Value& v) { return compare_values(v, probe) < 0; });
    for (; it != sorted.end() && compare_values(*it, probe) == 0; ++it)
        if (detail::same_content(*it, probe))
            return true;
    return false;
}

Pred Pred::in(std::string_view column, std::vector<Value> values)
{
    sort_values(values);
    return In { std::move(values), column };
}

Pred Pred::not_in(std::string_view column, std::vector<Value> values)
{
    sort_values(values);
    return NotIn { std::move(values), column };
}

Pred Pred::keys(std::vector<std::uint64_t> keys)
{
    std::sort(keys.begin(), keys.end());
    return Keys { std::move(keys) };
}

Pred Pred::related(Quantifier q, std::string_view owner, std::string_view relation, std::string_view target, Pred nested)
{
    return Related { q, owner, relation, target, detail::PredBox(std::move(nested)) };
}

Pred operator&(Pred a, Pred b) { return Pred::And { detail::PredBox(std::move(a)), detail::PredBox(std::move(b)) }; }
Pred operator|(Pred a, Pred b) { return Pred::Or { detail::PredBox(std::move(a)), detail::PredBox(std::move(b)) }; }
Pred operator!(Pred a) { return Pred::Not { detail::PredBox(std::move(a)) }; }

void Pred::columns(std::vector<std::string_view>& out) const
{
    std::visit(
        [&](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (requires { n.column; }) {
                push_once(out, n.column);
            } else if constexpr (std::is_same_v<N, GeoBox>) {
                push_once(out, n.lat_column);
                push_once(out, n.lon_column);
            } else if constexpr (std::is_same_v<N, Matches>) {
                for (auto c : n.columns)
                    push_once(out, c);
            } else if constexpr (std::is_same_v<N, And> || std::is_same_v<N, Or>) {
                n.left->columns(out);
                n.right->columns(out);
            } else if constexpr (std::is_same_v<N, Not>) {
                n.inner->columns(out);
            }
        },
        m_node);
}

void Pred::related_deps(std::vector<RelatedDep>& out) const
{
    if (auto* b = as<And>()) {
        b->left->related_deps(out);
        b->right->related_deps(out);
    } else if (auto* o = as<Or>()) {
        o->left->related_deps(out);
        o->right->related_deps(out);
    } else if (auto* n = as<Not>()) {
        n->inner->related_deps(out);
    } else if (auto* r = as<Related>()) {
        RelatedDep dep;
        r->nested->columns(dep.columns);
        dep.owner = r->owner;
        dep.relation = r->relation;
        dep.table = r->target;
        out.push_back(std::move(dep));
        r->nested->related_deps(out);
    }
}

namespace {
// Whether `test` holds somewhere through And, Or, Not and, when asked, quantifiers.
template <class F>
bool reaches(const Pred& p, bool enter_related, const F& test)
{
    if (test(p))
        return true;
    if (auto* b = p.as<Pred::And>())
        return reaches(*b->left, enter_related, test) || reaches(*b->right, enter_related, test);
    if (auto* o = p.as<Pred::Or>())
        return reaches(*o->left, enter_related, test) || reaches(*o->right, enter_related, test);
    if (auto* n = p.as<Pred::Not>())
        return reaches(*n->inner, enter_related, test);
    if (auto* r = p.as<Pred::Related>(); r && enter_related)
        return reaches(*r->nested, enter_related, test);
    return false;
}
} // namespace

bool Pred::contains_raw() const
{
    return reaches(*this, false, [](const Pred& p) { return p.is<Raw>(); });
}

bool Pred::contains_fold() const
{
    return reaches(*this, true, [](const Pred& p) { return p.is<ContainsFold>() || p.is<PrefixFold>(); });
}

bool Pred::contains_related() const
{
    return reaches(*this, false, [](const Pred& p) { return p.is<Related>(); });
}

void split_and(const Pred& pred, std::vector<const Pred*>& out)
{
    if (auto* b = pred.as<Pred::And>()) {
        split_and(*b->left, out);
        split_and(*b->right, out);
    } else {
        out.push_back(&pred);
    }
}

Fetch Fetch::filter(Pred pred) &&
{
    if (filter_pred.is<Pred::True>())
        filter_pred = std::move(pred);
    else
        filter_pred = std::move(filter_pred) & std::move(pred);
    return std::move(*this);
}

Fetch Fetch::sort(Sort key) &&
{
    sorts.push_back(key);
    return std::move(*this);
}

Deps Fetch::dependencies() const
{
    Deps deps;
    filter_pred.columns(deps.columns);
    for (const auto& s : sorts)
        if (!s.rank)
            push_once(deps.columns, s.column);
    filter_pred.related_deps(deps.related);
    return deps;
}

bool Deps::touches_local(std::string_view column) const { return std::find(columns.begin(), columns.end(), column) != columns.end(); }

std::vector<std::string_view> Deps::related_tables() const
{
    std::vector<std::string_view> out;
    for (const auto& r : related)
        push_once(out, r.table);
    return out;
}

bool Deps::touches_related(std::string_view table, std::string_view column) const
{
    return std::any_of(related.begin(), related.end(), [&](const RelatedDep& r) {
        return r.table == table && std::find(r.columns.begin(), r.columns.end(), column) != r.columns.end();
    });
}

} // namespace zub_persistence
