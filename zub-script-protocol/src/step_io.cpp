// Reading steps and requests, and writing the value form of a step.

#include <zub_script_protocol/request.hpp>

#include <cmath>
#include <limits>
#include <utility>

#include <fmt/core.h>

#include "json_reader.hpp"

namespace zub_script_protocol {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, OP_COUNT> make_names()
{
    std::array<std::string_view, OP_COUNT> names {};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((names[I] = std::variant_alternative_t<I, StepVariant>::NAME), ...);
    }(std::make_index_sequence<OP_COUNT> {});
    return names;
}

constexpr std::array<std::string_view, OP_COUNT> OP_NAMES = make_names();
static_assert(OP_COUNT == 62);
static_assert(OP_NAMES[7] == "tap" && OP_NAMES[44] == "pause" && OP_NAMES[61] == "resize");

// What a JSON value is, as reading errors name it.
std::string describe(const json& value)
{
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string: return fmt::format("string {}", value.dump());
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a value";
    }
}

struct ReadError {
    std::string message;
};

[[noreturn]] void wrong(std::string_view field, const json& value, std::string_view expected)
{
    throw ReadError { fmt::format("invalid type for field `{}`: {}, expected {}", field, describe(value), expected) };
}

template <class T>
void read_unsigned(std::string_view field, const json& value, T& out, std::uint64_t max, std::string_view expected)
{
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > max)
            throw ReadError { fmt::format("invalid value for field `{}`: integer `{}`, expected {}", field, n, expected) };
        out = static_cast<T>(n);
        return;
    }
    if (value.is_number_integer())
        throw ReadError { fmt::format("invalid value for field `{}`: integer `{}`, expected {}", field,
                                      value.get<std::int64_t>(), expected) };
    wrong(field, value, expected);
}

void read(std::string_view f, const json& v, std::string& out)
{
    if (!v.is_string())
        wrong(f, v, "a string");
    out = v.get<std::string>();
}
void read(std::string_view f, const json& v, bool& out)
{
    if (!v.is_boolean())
        wrong(f, v, "a boolean");
    out = v.get<bool>();
}
void read(std::string_view f, const json& v, IfAbsent& out)
{
    bool skip = false;
    read(f, v, skip);
    out = skip ? IfAbsent::Skip : IfAbsent::Fail;
}
void read(std::string_view f, const json& v, double& out)
{
    if (!v.is_number())
        wrong(f, v, "a number");
    out = v.get<double>();
}
void read(std::string_view f, const json& v, std::uint8_t& out)
{
    read_unsigned(f, v, out, 255, "an integer from 0 to 255");
}
void read(std::string_view f, const json& v, std::uint32_t& out)
{
    read_unsigned(f, v, out, std::numeric_limits<std::uint32_t>::max(), "an integer (u32)");
}
void read(std::string_view f, const json& v, std::uint64_t& out)
{
    read_unsigned(f, v, out, std::numeric_limits<std::uint64_t>::max(), "an integer (u64)");
}
void read(std::string_view f, const json& v, std::int64_t& out)
{
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
        return;
    }
    std::uint64_t n = 0;
    read_unsigned(f, v, n, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), "an integer (i64)");
    out = static_cast<std::int64_t>(n);
}
void read(std::string_view f, const json& v, Pair& out)
{
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        wrong(f, v, "an array of two numbers");
    out = { v[0].get<double>(), v[1].get<double>() };
}
void read(std::string_view f, const json& v, Texts& out)
{
    if (!v.is_array())
        wrong(f, v, "an array of strings");
    out.clear();
    for (const json& item : v) {
        if (!item.is_string())
            wrong(f, item, "a string");
        out.push_back(item.get<std::string>());
    }
}
void read(std::string_view, const json& v, JsonValue& out) { out.text = v.dump(); }
void read(std::string_view f, const json& v, Args& out)
{
    if (!v.is_object())
        wrong(f, v, "an object of values");
    out.clear();
    for (const auto& [name, value] : v.items())
        out.emplace(name, JsonValue { value.dump() });
}
void read(std::string_view, const json& v, MemorySize& out)
{
    if (v.is_number_unsigned()) {
        out.bytes = v.get<std::uint64_t>();
        return;
    }
    if (v.is_string()) {
        if (auto bytes = memory::parse(v.get<std::string>())) {
            out.bytes = *bytes;
            return;
        }
        throw ReadError { "memory size must be a non-negative whole byte count within u64, e.g. 500MB, 1G, or 512MiB" };
    }
    throw ReadError { "data did not match any variant of untagged enum Input" };
}
void read(std::string_view f, const json& v, DialogMode& out)
{
    if (!v.is_string())
        wrong(f, v, "a dialog mode");
    auto text = v.get<std::string>();
    if (text == "native")
        out = DialogMode::Native;
    else if (text == "scripted")
        out = DialogMode::Scripted;
    else
        throw ReadError { fmt::format("unknown variant `{}` for field `{}`, expected `native` or `scripted`", text, f) };
}
void read(std::string_view f, const json& v, ShotPolicy& out)
{
    if (!v.is_string())
        wrong(f, v, "a shot policy");
    auto text = v.get<std::string>();
    if (text == "never")
        out = ShotPolicy::Never;
    else if (text == "on-failure")
        out = ShotPolicy::OnFailure;
    else if (text == "always")
        out = ShotPolicy::Always;
    else
        throw ReadError {
            fmt::format("unknown variant `{}` for field `{}`, expected one of `never`, `on-failure`, `always`", text, f)
        };
}

class Reader {
public:
    explicit Reader(const json& object) : m_object(object) {}

    template <class T>
    void req(std::string_view name, T& out)
    {
        auto it = m_object.find(name);
        if (it == m_object.end())
            throw ReadError { fmt::format("missing field `{}`", name) };
        read(name, *it, out);
    }
    template <class T>
    void opt(std::string_view name, std::optional<T>& out)
    {
        auto it = m_object.find(name);
        if (it == m_object.end() || it->is_null()) {
            out.reset();
            return;
        }
        T value {};
        read(name, *it, value);
        out = std::move(value);
    }
    template <class T>
    void def(std::string_view name, T& out)
    {
        auto it = m_object.find(name);
        if (it != m_object.end())
            read(name, *it, out);
    }
    template <class T>
    void hide(std::string_view name, T& out)
    {
        def(name, out);
    }

private:
    const json& m_object;
};

json number_json(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json to_json(const std::string& v) { return v; }
json to_json(bool v) { return v; }
json to_json(IfAbsent v) { return v == IfAbsent::Skip; }
json to_json(double v) { return number_json(v); }
json to_json(std::uint8_t v) { return v; }
json to_json(std::uint32_t v) { return v; }
json to_json(std::uint64_t v) { return v; }
json to_json(std::int64_t v) { return v; }
json to_json(const Pair& v) { return json::array({ number_json(v[0]), number_json(v[1]) }); }
json to_json(const Texts& v) { return v; }
json to_json(const JsonValue& v) { return json::parse(v.text); }
json to_json(const Args& v)
{
    json out = json::object();
    for (const auto& [name, value] : v)
        out[name] = json::parse(value.text);
    return out;
}
json to_json(const MemorySize& v) { return v.bytes; }
json to_json(DialogMode v) { return name_of(v); }
json to_json(ShotPolicy v) { return name_of(v); }

class Writer {
public:
    json out = json::object();

    template <class T>
    void req(std::string_view name, const T& value)
    {
        out[std::string(name)] = to_json(value);
    }
    template <class T>
    void opt(std::string_view name, const std::optional<T>& value)
    {
        out[std::string(name)] = value ? to_json(*value) : json(nullptr);
    }
    template <class T>
    void def(std::string_view name, const T& value)
    {
        req(name, value);
    }
    void hide(std::string_view name, IfAbsent value) { hide(name, value == IfAbsent::Skip); }
    void hide(std::string_view name, bool value)
    {
        if (value)
            out[std::string(name)] = true;
    }
};

template <std::size_t I>
Step read_op(const json& object)
{
    std::variant_alternative_t<I, StepVariant> op {};
    Reader reader(object);
    op.fields(reader);
    return Step(std::move(op));
}

using OpReader = Step (*)(const json&);

constexpr std::array<OpReader, OP_COUNT> OP_READERS = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<OpReader, OP_COUNT> { &read_op<I>... };
}(std::make_index_sequence<OP_COUNT> {});

std::string valid_names()
{
    std::string out;
    for (std::string_view name : OP_NAMES) {
        if (!out.empty())
            out += ", ";
        out += fmt::format("`{}`", name);
    }
    return out;
}

zub_base::Result<Step, std::string> step_from(const json& value)
{
    if (!value.is_object())
        return zub_base::Err { fmt::format("invalid type: {}, expected a step object", describe(value)) };
    auto op = value.find("op");
    if (op == value.end())
        return zub_base::Err { std::string("missing field `op`") };
    if (!op->is_string())
        return zub_base::Err { fmt::format("invalid type for field `op`: {}, expected a string", describe(*op)) };
    const std::string name = op->get<std::string>();
    for (std::size_t i = 0; i < OP_COUNT; ++i) {
        if (OP_NAMES[i] != name)
            continue;
        try {
            return OP_READERS[i](value);
        } catch (const ReadError& e) {
            return zub_base::Err { e.message };
        }
    }
    return zub_base::Err { fmt::format("unknown variant `{}`, expected one of {}", name, valid_names()) };
}

} // namespace

const std::array<std::string_view, OP_COUNT>& op_names() { return OP_NAMES; }

std::string_view Step::op() const { return OP_NAMES[value.index()]; }

std::string_view name_of(DialogMode mode) { return mode == DialogMode::Native ? "native" : "scripted"; }

std::string_view name_of(ShotPolicy policy)
{
    switch (policy) {
    case ShotPolicy::Never: return "never";
    case ShotPolicy::OnFailure: return "on-failure";
    case ShotPolicy::Always: return "always";
    }
    return "on-failure";
}

std::vector<std::string> Step::element_references() const
{
    json form = json::parse(step_value(*this).text);
    std::vector<std::string> out;
    for (const char* member : { "id", "relative_to", "item_id" }) {
        auto it = form.find(member);
        if (it != form.end() && it->is_string())
            out.push_back(it->get<std::string>());
    }
    if (const auto* toolbar = get_if<ops::Toolbar>())
        out.push_back(toolbar->item);
    return out;
}

JsonValue step_value(const Step& step)
{
    Writer writer;
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            // fields() is written for reading too, so it takes a mutable op.
            T copy = op;
            copy.fields(writer);
            writer.out["op"] = std::string(T::NAME);
        },
        step.value);
    return JsonValue { writer.out.dump() };
}

zub_base::Result<Step, std::string> read_step(std::string_view json_text)
{
    auto parsed = detail::parse_strict(json_text);
    if (parsed.is_error())
        return zub_base::Err { parsed.release_error() };
    return step_from(parsed.value());
}

zub_base::Result<Request, std::string> read_request(std::string_view text)
{
    auto parsed = detail::parse_strict(text);
    if (parsed.is_error())
        return zub_base::Err { parsed.release_error() };
    const json& value = parsed.value();
    if (!value.is_object())
        return zub_base::Err { fmt::format("invalid type: {}, expected struct Request", describe(value)) };
    auto token = value.find("token");
    if (token == value.end())
        return zub_base::Err { std::string("missing field `token`") };
    if (!token->is_string())
        return zub_base::Err { fmt::format("invalid type for field `token`: {}, expected a string", describe(*token)) };
    auto step = value.find("step");
    if (step == value.end())
        return zub_base::Err { std::string("missing field `step`") };
    auto read = step_from(*step);
    if (read.is_error())
        return zub_base::Err { read.release_error() };
    return Request { token->get<std::string>(), read.release_value() };
}

} // namespace zub_script_protocol
