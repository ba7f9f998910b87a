#pragma once

// Query descriptions: a filter predicate tree, sort keys and a row limit, as
// plain data, with the structural questions the engine asks of them. Table and
// column names are static strings owned by the model declarations.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_persistence/value.hpp>

namespace zub_persistence {

class Pred;
struct RelatedDep;
class RowView;

// Three-valued truth: undecided plays the part of SQL's NULL result.
enum class Truth : std::uint8_t { False = 0, True = 1, Undecided = 2 };

// The total order of values: Null, then numbers (Int and Real together, reals
// under the IEEE total order), then Text, then Blob, each bytewise.
std::strong_ordering compare_values(const Value& a, const Value& b);
// Membership in values sorted by compare_values: equal in order and of the same kind.
bool in_set(std::span<const Value> sorted, const Value& probe);

namespace detail {
// An owned child node that copies deeply.
class PredBox {
public:
    explicit PredBox(Pred p);
    PredBox(const PredBox& other);
    PredBox(PredBox&&) noexcept = default;
    PredBox& operator=(const PredBox& other);
    PredBox& operator=(PredBox&&) noexcept = default;
    ~PredBox();
    const Pred& operator*() const { return *m_node; }
    const Pred* operator->() const { return m_node.get(); }

private:
    std::unique_ptr<Pred> m_node;
};
} // namespace detail

struct Quantifier {
    enum class Kind : std::uint8_t { Any, All, NoneMatch, Empty, AtLeast };
    Kind kind = Kind::Any;
    // AtLeast: the least number of related rows.
    std::uint64_t count = 0;
    bool operator==(const Quantifier&) const = default;
};

class Pred {
public:
    struct True { };
    // Comparisons of a column with a value; N tells the variants apart.
    template <int N>
    struct Compare {
        Value value;
        std::string_view column;
    };
    template <int N>
    struct TextTest {
        std::string text;
        std::string_view column;
    };
    struct Between {
        Value low;
        Value high;
        std::string_view column;
    };
    // The values are sorted by compare_values.
    template <int N>
    struct Set {
        std::vector<Value> values;
        std::string_view column;
    };
    // The handles are sorted ascending.
    struct Keys {
        std::vector<std::uint64_t> keys;
    };
    struct Related {
        Quantifier quantifier;
        std::string_view owner;
        std::string_view relation;
        std::string_view target;
        detail::PredBox nested;
    };
    template <int N>
    struct Binary {
        detail::PredBox left;
        detail::PredBox right;
    };
    struct Not {
        detail::PredBox inner;
    };
    struct Raw {
        std::string sql;
        std::vector<Value> params;
    };
    struct Matches {
        std::string query;
        std::span<const std::string_view> columns;
    };
    struct GeoBox {
        std::string_view lat_column;
        std::string_view lon_column;
        double min_lat = 0;
        double max_lat = 0;
        double min_lon = 0;
        double max_lon = 0;
    };

    using Eq = Compare<1>;
    using Ne = Compare<2>;
    using Lt = Compare<3>;
    using Le = Compare<4>;
    using Gt = Compare<5>;
    using Ge = Compare<6>;
    using Contains = TextTest<7>;
    using ContainsFold = TextTest<8>;
    using Prefix = TextTest<9>;
    using PrefixFold = TextTest<10>;
    using In = Set<12>;
    using NotIn = Set<13>;
    using And = Binary<16>;
    using Or = Binary<17>;

    using Node = std::variant<True, Eq, Ne, Lt, Le, Gt, Ge, Contains, ContainsFold, Prefix, PrefixFold, Between, In, NotIn, Keys, Related, And,
        Or, Not, Raw, Matches, GeoBox>;

    Pred() = default;
    template <class V>
        requires std::is_constructible_v<Node, V&&>
    Pred(V&& node) : m_node(std::forward<V>(node)) { }

    // The builders; In, NotIn and Keys sort their lists.
    static Pred all() { return True {}; }
    static Pred eq(std::string_view column, Value v) { return Eq { std::move(v), column }; }
    static Pred ne(std::string_view column, Value v) { return Ne { std::move(v), column }; }
    static Pred lt(std::string_view column, Value v) { return Lt { std::move(v), column }; }
    static Pred le(std::string_view column, Value v) { return Le { std::move(v), column }; }
    static Pred gt(std::string_view column, Value v) { return Gt { std::move(v), column }; }
    static Pred ge(std::string_view column, Value v) { return Ge { std::move(v), column }; }
    static Pred contains(std::string_view column, std::string needle) { return Contains { std::move(needle), column }; }
    static Pred contains_fold(std::string_view column, std::string needle) { return ContainsFold { std::move(needle), column }; }
    static Pred prefix(std::string_view column, std::string prefix) { return Prefix { std::move(prefix), column }; }
    static Pred prefix_fold(std::string_view column, std::string prefix) { return PrefixFold { std::move(prefix), column }; }
    static Pred between(std::string_view column, Value low, Value high) { return Between { std::move(low), std::move(high), column }; }
    static Pred in(std::string_view column, std::vector<Value> values);
    static Pred not_in(std::string_view column, std::vector<Value> values);
    static Pred keys(std::vector<std::uint64_t> keys);
    static Pred related(Quantifier q, std::string_view owner, std::string_view relation, std::string_view target, Pred nested);
    static Pred raw(std::string sql, std::vector<Value> params) { return Raw { std::move(sql), std::move(params) }; }
    static Pred geo_box(std::string_view lat, std::string_view lon, double min_lat, double max_lat, double min_lon, double max_lon)
    {
        return GeoBox { lat, lon, min_lat, max_lat, min_lon, max_lon };
    }

    const Node& node() const { return m_node; }
    template <class V>
    const V* as() const { return std::get_if<V>(&m_node); }
    template <class V>
    bool is() const { return std::holds_alternative<V>(m_node); }

    // A deep copy of the tree.
    Pred clone() const { return *this; }

    // The local columns read, appended to `out` without duplicates, depth first.
    void columns(std::vector<std::string_view>& out) const;
    void related_deps(std::vector<RelatedDep>& out) const;
    bool contains_raw() const;
    bool contains_fold() const;
    bool contains_related() const;

    // In-memory evaluation over one row, agreeing with the compiled SQL.
    Truth eval3(std::uint64_t key, const RowView& row) const;
    bool eval(std::uint64_t key, const RowView& row) const { return eval3(key, row) == Truth::True; }

private:
    Node m_node;
};

Pred operator&(Pred a, Pred b);
Pred operator|(Pred a, Pred b);
Pred operator!(Pred a);

// The conjuncts of a tree of nested And nodes, left to right.
void split_and(const Pred& pred, std::vector<const Pred*>& out);

struct Sort {
    std::string_view column;
    bool ascending = true;
    // Orders by full-text relevance; column and direction are then ignored.
    bool rank = false;

    static Sort asc(std::string_view column) { return Sort { column, true, false }; }
    static Sort desc(std::string_view column) { return Sort { column, false, false }; }
    static Sort by_rank() { return Sort { {}, true, true }; }
};

struct RelatedDep {
    std::vector<std::string_view> columns;
    std::string_view owner;
    std::string_view relation;
    std::string_view table;
};

struct Deps {
    std::vector<std::string_view> columns;
    std::vector<RelatedDep> related;

    bool touches_local(std::string_view column) const;
    std::vector<std::string_view> related_tables() const;
    bool touches_related(std::string_view table, std::string_view column) const;
};

struct RawQuery {
    // A SELECT whose first result column is the row key.
    std::string sql;
    std::vector<Value> params;
    // The tables the statement reads, for staleness.
    std::vector<std::string> tables;
};

struct Fetch {
    std::optional<std::uint64_t> limit;
    Pred filter_pred;
    std::vector<Sort> sorts;

    // Adds a predicate: the first replaces True, later ones nest to the left.
    Fetch filter(Pred pred) &&;
    Fetch sort(Sort key) &&;
    Deps dependencies() const;
};

} // namespace zub_persistence
