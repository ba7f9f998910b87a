// Scripts in YAML: the reader's checks in the order they apply, the YAML 1.2
// core schema for plain scalars, and the writer's fixed layout (the
// recorder's label comments rely on `- ` standing in the first column, so the
// text is written here). Reading goes through libyaml's event parser, which
// keeps no recursion of its own; the tree is built here with its depth and
// its aliases checked as it grows.

#include <zub_script_protocol/script.hpp>

#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_base/utf8.hpp>
#include <zub_script_protocol/format.hpp>
#include <zub_script_protocol/request.hpp>

namespace zub_script_protocol::format {

using nlohmann::json;
using zub_base::Err;

namespace {

constexpr std::string_view STR_TAG = "tag:yaml.org,2002:str";
constexpr std::string_view INT_TAG = "tag:yaml.org,2002:int";
constexpr std::string_view FLOAT_TAG = "tag:yaml.org,2002:float";
constexpr std::string_view BOOL_TAG = "tag:yaml.org,2002:bool";
constexpr std::string_view NULL_TAG = "tag:yaml.org,2002:null";

// Aliases share nodes, so a small text can stand for a huge value; past this
// many values a document is refused rather than expanded.
constexpr std::size_t MAX_VALUES = 1'000'000;
// Deeper documents are refused: the conversions below recurse once a level.
constexpr std::size_t MAX_DEPTH = 100;

// ---- The document tree

struct Node {
    enum class Kind : std::uint8_t { Scalar, Sequence, Map };
    Kind kind = Kind::Scalar;
    // "?" for an untagged plain scalar, "!" for any other untagged node, else the tag.
    std::string tag;
    std::string text;
    // A mapping's keys and values alternate. Aliases share nodes.
    std::vector<std::shared_ptr<const Node>> items;
    // Levels from here to the deepest scalar, aliases followed.
    std::size_t height = 1;
};

using NodePtr = std::shared_ptr<const Node>;

struct ReadError {
    std::string message;
};

struct Event {
    yaml_event_t event {};
    ~Event() { yaml_event_delete(&event); }
};

struct Parser {
    yaml_parser_t parser {};
    bool ready = false;
    Parser() { ready = yaml_parser_initialize(&parser) != 0; }
    ~Parser()
    {
        if (ready)
            yaml_parser_delete(&parser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

std::string text_of(const yaml_char_t* p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

std::string parse_error(const yaml_parser_t& p)
{
    std::string out = fmt::format("YAML error at line {}, column {}: {}", p.problem_mark.line + 1,
                                  p.problem_mark.column + 1, p.problem ? p.problem : "unreadable text");
    if (p.context)
        out += fmt::format(" ({} at line {}, column {})", p.context, p.context_mark.line + 1,
                           p.context_mark.column + 1);
    return out;
}

// The documents of the stream; a second one is refused as soon as it starts.
// None for an empty stream.
NodePtr read_document(std::string_view text)
{
    Parser p;
    if (!p.ready)
        throw ReadError { "the YAML reader could not start" };
    yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

    struct Open {
        std::shared_ptr<Node> node;
        std::string anchor;
    };
    std::vector<Open> open;
    // An anchor maps to none while its own value is still open.
    std::map<std::string, NodePtr, std::less<>> anchors;
    NodePtr root;
    std::size_t documents = 0;

    auto add = [&](NodePtr node) {
        if (open.empty()) {
            root = std::move(node);
            return;
        }
        Node& parent = *open.back().node;
        parent.height = std::max(parent.height, node->height + 1);
        if (parent.height > MAX_DEPTH)
            throw ReadError { fmt::format("script nests deeper than {} levels", MAX_DEPTH) };
        parent.items.push_back(std::move(node));
    };
    auto tag_of
        = [](const yaml_char_t* tag, bool plain) { return tag ? text_of(tag) : std::string(plain ? "?" : "!"); };

    for (;;) {
        Event e;
        if (!yaml_parser_parse(&p.parser, &e.event))
            throw ReadError { parse_error(p.parser) };
        const yaml_event_t& ev = e.event;
        switch (ev.type) {
        case YAML_STREAM_END_EVENT: return root;
        case YAML_DOCUMENT_START_EVENT:
            if (++documents > 1)
                throw ReadError { "script must be a single YAML document" };
            break;
        case YAML_SCALAR_EVENT: {
            auto node = std::make_shared<Node>();
            node->tag = tag_of(ev.data.scalar.tag, ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE);
            node->text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
            if (ev.data.scalar.anchor)
                anchors[text_of(ev.data.scalar.anchor)] = node;
            add(std::move(node));
            break;
        }
        case YAML_ALIAS_EVENT: {
            std::string name = text_of(ev.data.alias.anchor);
            auto it = anchors.find(name);
            if (it == anchors.end())
                throw ReadError { fmt::format("alias *{} names no anchor before it", name) };
            if (!it->second)
                throw ReadError { fmt::format("alias *{} stands inside its own anchor's value", name) };
            add(it->second);
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            bool sequence = ev.type == YAML_SEQUENCE_START_EVENT;
            if (open.size() + 1 > MAX_DEPTH)
                throw ReadError { fmt::format("script nests deeper than {} levels", MAX_DEPTH) };
            auto node = std::make_shared<Node>();
            node->kind = sequence ? Node::Kind::Sequence : Node::Kind::Map;
            const yaml_char_t* anchor = sequence ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor;
            node->tag = tag_of(sequence ? ev.data.sequence_start.tag : ev.data.mapping_start.tag, false);
            Open entry { std::move(node), text_of(anchor) };
            if (anchor)
                anchors[entry.anchor] = nullptr;
            open.push_back(std::move(entry));
            break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            Open done = std::move(open.back());
            open.pop_back();
            if (!done.anchor.empty())
                anchors[done.anchor] = done.node;
            add(std::move(done.node));
            break;
        }
        default: break;
        }
    }
}

// ---- The core schema

bool is_null_text(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> bool_of(const std::string& s)
{
    if (s == "true" || s == "True" || s == "TRUE")
        return true;
    if (s == "false" || s == "False" || s == "FALSE")
        return false;
    return std::nullopt;
}

bool all_of(std::string_view s, bool (*digit)(char)) { return !s.empty() && std::all_of(s.begin(), s.end(), digit); }
bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool octal_digit(char c) { return c >= '0' && c <= '7'; }
bool hex_digit(char c) { return decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
std::string_view unsigned_part(std::string_view s)
{
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    return s;
}

// An integer of the core schema: decimal with an optional sign, 0o octal, 0x hex.
// Read by hand: a regular expression recurses once per character, so a long
// scalar would overflow the stack.
std::optional<json> int_of(const std::string& s)
{
    std::string_view view = s;
    int base = 10;
    std::string digits = s;
    if (view.starts_with("0o") && all_of(view.substr(2), octal_digit)) {
        base = 8;
        digits = s.substr(2);
    } else if (view.starts_with("0x") && all_of(view.substr(2), hex_digit)) {
        base = 16;
        digits = s.substr(2);
    } else if (!all_of(unsigned_part(view), decimal_digit)) {
        return std::nullopt;
    }
    bool negative = base == 10 && !digits.empty() && digits.front() == '-';
    if (base == 10 && !digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.erase(0, 1);
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(digits.c_str(), &end, base);
    if (errno == ERANGE) // too large for any integer: the nearest number
        return json(std::strtod(s.c_str(), nullptr));
    if (!negative)
        return json(static_cast<std::uint64_t>(magnitude));
    if (magnitude <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return json(-static_cast<std::int64_t>(magnitude));
    if (magnitude == static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1)
        return json(std::numeric_limits<std::int64_t>::min());
    return json(-static_cast<double>(magnitude));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool float_text(std::string_view s)
{
    s = unsigned_part(s);
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t from = i;
        while (i < s.size() && decimal_digit(s[i]))
            ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    } else {
        if (digits() == 0)
            return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            digits();
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == s.size();
}

std::optional<double> float_of(const std::string& s)
{
    std::string_view view = s;
    if (float_text(view))
        return std::strtod(s.c_str(), nullptr);
    std::string_view magnitude = unsigned_part(view);
    if (magnitude == ".inf" || magnitude == ".Inf" || magnitude == ".INF")
        return s.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (view == ".nan" || view == ".NaN" || view == ".NAN")
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// What a plain (untagged, unquoted) scalar stands for.
json resolve_plain(const std::string& s)
{
    if (is_null_text(s))
        return nullptr;
    if (auto b = bool_of(s))
        return *b;
    if (auto i = int_of(s))
        return *i;
    if (auto f = float_of(s))
        return *f;
    return s;
}

struct ConvertError {
    std::string message;
};

// A scalar as the tag asks: untagged plain scalars by the core schema,
// quoted ones and unknown tags as text.
json scalar_value(const Node& node)
{
    const std::string& tag = node.tag;
    const std::string& text = node.text;
    if (tag == "?")
        return resolve_plain(text);
    if (tag == INT_TAG) {
        if (auto i = int_of(text))
            return *i;
        throw ConvertError { fmt::format("{} is not an integer", format::quoted(text)) };
    }
    if (tag == FLOAT_TAG) {
        if (auto f = float_of(text))
            return *f;
        if (auto i = int_of(text))
            return i->get<double>();
        throw ConvertError { fmt::format("{} is not a number", format::quoted(text)) };
    }
    if (tag == BOOL_TAG) {
        if (auto b = bool_of(text))
            return *b;
        throw ConvertError { fmt::format("{} is not a boolean", format::quoted(text)) };
    }
    if (tag == NULL_TAG) {
        if (is_null_text(text))
            return nullptr;
        throw ConvertError { fmt::format("{} is not null", format::quoted(text)) };
    }
    (void)STR_TAG;
    return text;
}

bool non_finite(const json& v) { return v.is_number_float() && !std::isfinite(v.get<double>()); }

// False when a number anywhere, keys included, is NaN or infinite.
bool finite_numbers(const Node& node, std::size_t& budget)
{
    if (budget == 0)
        return true; // the conversion reports the size
    --budget;
    if (node.kind == Node::Kind::Scalar) {
        try {
            return !non_finite(scalar_value(node));
        } catch (const ConvertError&) {
            return true; // the conversion reports it
        }
    }
    for (const NodePtr& item : node.items)
        if (!finite_numbers(*item, budget))
            return false;
    return true;
}

json to_json(const Node& node, std::size_t& budget)
{
    if (budget == 0)
        throw ConvertError { "script is too large once its aliases are expanded" };
    --budget;
    switch (node.kind) {
    case Node::Kind::Scalar: return scalar_value(node);
    case Node::Kind::Sequence: {
        json out = json::array();
        for (const NodePtr& item : node.items)
            out.push_back(to_json(*item, budget));
        return out;
    }
    case Node::Kind::Map: {
        json out = json::object();
        for (std::size_t i = 0; i + 1 < node.items.size(); i += 2) {
            const Node& key_node = *node.items[i];
            if (key_node.kind != Node::Kind::Scalar)
                throw ConvertError { "mapping keys must be scalars" };
            // A key is its text, whatever it would read as.
            const std::string& key = key_node.text;
            if (out.contains(key))
                throw ConvertError { fmt::format("duplicate key {}", format::quoted(key)) };
            out[key] = to_json(*node.items[i + 1], budget);
        }
        return out;
    }
    }
    return nullptr;
}

// ---- Steps

Args args_of(const json& object)
{
    Args out;
    for (const auto& [key, value] : object.items())
        out.emplace(key, JsonValue { value.dump() });
    return out;
}

json json_of(const Args& args)
{
    json out = json::object();
    for (const auto& [key, value] : args)
        out[key] = json::parse(value.text);
    return out;
}

zub_base::Result<json, std::string> normalize(const json& entry)
{
    if (!entry.is_object())
        return Err { std::string("step must be a mapping") };
    if (entry.size() != 1)
        return Err { std::string("step must be a single-key mapping") };
    const std::string& name = entry.begin().key();
    const json& value = entry.begin().value();
    json params = json::object();
    if (value.is_null()) {
    } else if (value.is_number() && name == "pause") {
        params["secs"] = value;
    } else if (value.is_string() && name == "resize" && value.get<std::string>() == "auto") {
        params["restore"] = true;
    } else if (value.is_string() && name == "screenshot") {
        params["name"] = value;
    } else if (value.is_object()) {
        params = value;
    } else {
        return Err { fmt::format("step {}: unsupported params {}", name, value.dump()) };
    }
    if (params.contains("op"))
        return Err { fmt::format("step {}: params cannot override `op`", name) };
    params["op"] = name;
    return params;
}

bool strings_only(const json& value)
{
    if (!value.is_array())
        return false;
    for (const json& item : value)
        if (!item.is_string())
            return false;
    return true;
}

// Below 2^64 seconds, not negative, not NaN.
bool representable(double secs) { return secs >= 0 && secs < 18446744073709551616.0; }

zub_base::Result<ScriptStep, std::string> step_from_json(const json& value)
{
    json fields;
    if (value.is_object() && value.contains("op")) {
        fields = value;
    } else {
        auto normalized = normalize(value);
        if (normalized.is_error())
            return Err { normalized.release_error() };
        fields = normalized.release_value();
    }
    auto read = read_step(fields.dump());
    if (read.is_error())
        return Err { read.release_error() };
    Step step = read.release_value();
    std::optional<double> duration;
    if (const auto* pause = step.get_if<ops::Pause>())
        duration = pause->secs;
    else if (const auto* exit = step.get_if<ops::ExpectExit>())
        duration = exit->within;
    if (duration && !representable(*duration))
        return Err { fmt::format("{}: duration must be finite, non-negative and representable", step.op()) };
    for (const char* key : { "skip_on", "only_on" })
        if (auto it = fields.find(key); it != fields.end() && !strings_only(*it))
            return Err { fmt::format("{} must be a sequence of strings", key) };
    if (auto it = fields.find("animation"); it != fields.end() && !it->is_boolean())
        return Err { std::string("animation must be a boolean") };

    json own = json::parse(step_value(step).text);
    json options = json::object();
    for (const auto& [key, item] : fields.items()) {
        if (own.contains(key) || (key == "native" && step.get_if<ops::NavBack>()))
            continue;
        options[key] = item;
    }
    return ScriptStep { std::move(step), args_of(options) };
}

json value_of(const ScriptStep& s)
{
    json out = json_of(s.options);
    if (s.step.get_if<ops::NavBack>())
        out.erase("native");
    const json own = json::parse(step_value(s.step).text);
    for (const auto& [key, item] : own.items())
        out[key] = item;
    return out;
}

// ---- Writing

// Shortest decimal text that reads back as the number; whole numbers
// without a fraction. A number that is not finite never reaches here.
std::string number_text(const json& v)
{
    if (v.is_number_unsigned())
        return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer())
        return std::to_string(v.get<std::int64_t>());
    double d = v.get<double>();
    if (!std::isfinite(d))
        return std::isnan(d) ? ".nan" : (d > 0 ? ".inf" : "-.inf");
    return number(d == 0 ? 0.0 : d); // -0 reads back as 0 anyway
}

bool plain_char(unsigned char c)
{
    if (c >= 0x80)
        return true;
    if (c < 0x20 || c == 0x7f)
        return false;
    switch (c) {
    case ':': case '#': case ',': case '[': case ']': case '{': case '}': case '"': case '\'': case '\\': case '`':
        return false;
    default: return true;
    }
}

// Plain when the text reads back as the same text; double-quoted otherwise.
bool can_be_plain(const std::string& s)
{
    if (s.empty() || s.front() == ' ' || s.back() == ' ')
        return false;
    switch (s.front()) {
    case '-': case '?': case '&': case '*': case '!': case '|': case '>': case '%': case '@':
        return false;
    default: break;
    }
    for (unsigned char c : s)
        if (!plain_char(c))
            return false;
    if (!zub_base::utf8::is_valid(s) || s.find("\xEF\xBB\xBF") != std::string::npos)
        return false;
    return resolve_plain(s).is_string();
}

// YAML reads these as line breaks wherever they stand: written as escapes.
struct LineBreak {
    std::string_view bytes;
    std::string_view escape;
};
constexpr LineBreak UNICODE_BREAKS[] = { { "\xC2\x85", "\\N" }, { "\xE2\x80\xA8", "\\L" }, { "\xE2\x80\xA9", "\\P" } };

std::string string_text(const std::string& s)
{
    bool breaks = false;
    for (const LineBreak& b : UNICODE_BREAKS)
        breaks |= s.find(b.bytes) != std::string::npos;
    if (!breaks && can_be_plain(s))
        return s;
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 && breaks) {
            const LineBreak* hit = nullptr;
            for (const LineBreak& b : UNICODE_BREAKS)
                if (std::string_view(s).substr(i).starts_with(b.bytes))
                    hit = &b;
            if (hit) {
                out += hit->escape;
                i += hit->bytes.size() - 1;
                continue;
            }
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f)
                out += fmt::format("\\x{:02X}", c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string scalar_text(const json& v)
{
    if (v.is_null())
        return "null";
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    if (v.is_number())
        return number_text(v);
    return string_text(v.get<std::string>());
}

bool inline_value(const json& v) { return !v.is_structured() || v.empty(); }

std::string inline_text(const json& v)
{
    if (v.is_array())
        return "[]";
    if (v.is_object())
        return "{}";
    return scalar_text(v);
}

void write_value(std::string& out, const json& v, std::size_t indent);

// The members of a mapping, each at `indent`.
void write_members(std::string& out, const json& object, std::size_t indent)
{
    for (const auto& [key, item] : object.items()) {
        out.append(indent, ' ');
        out += string_text(key);
        out += ':';
        if (inline_value(item)) {
            out += ' ';
            out += inline_text(item);
            out += '\n';
        } else {
            out += '\n';
            // A sequence's dashes stand under its key; a mapping goes two deeper.
            write_value(out, item, item.is_array() ? indent : indent + 2);
        }
    }
}

// A non-empty sequence or mapping on lines of its own.
void write_value(std::string& out, const json& v, std::size_t indent)
{
    if (v.is_object()) {
        write_members(out, v, indent);
        return;
    }
    for (const json& item : v) {
        out.append(indent, ' ');
        out += "-";
        if (inline_value(item)) {
            out += ' ';
            out += inline_text(item);
            out += '\n';
        } else if (item.is_object()) {
            // The first member follows the dash; the rest line up under it.
            std::string members;
            write_members(members, item, indent + 2);
            out += ' ';
            out += members.substr(indent + 2);
        } else {
            out += '\n';
            write_value(out, item, indent + 2);
        }
    }
}

} // namespace

zub_base::Result<JsonValue, std::string> normalize_entry(const JsonValue& entry)
{
    auto normalized = normalize(json::parse(entry.text));
    if (normalized.is_error())
        return Err { normalized.release_error() };
    return JsonValue { normalized.value().dump() };
}

JsonValue protocol_fields(const Step& step) { return step_value(step); }

zub_base::Result<ScriptStep, std::string> ScriptStep::from_value(const JsonValue& value)
{
    return step_from_json(json::parse(value.text));
}

JsonValue ScriptStep::to_value() const { return JsonValue { value_of(*this).dump() }; }

zub_base::Result<Script, FormatError> Script::from_yaml(std::string_view text)
{
    auto fail = [](std::string message) { return Err { FormatError { std::move(message) } }; };
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    while (text.substr(0, BOM.size()) == BOM)
        text.remove_prefix(BOM.size());
    if (!zub_base::utf8::is_valid(text))
        return fail("script is not valid UTF-8");

    json root;
    try {
        NodePtr document = read_document(text);
        if (document) {
            std::size_t budget = MAX_VALUES;
            if (!finite_numbers(*document, budget))
                return fail("script contains a non-finite number");
            budget = MAX_VALUES;
            root = to_json(*document, budget);
        }
    } catch (const ReadError& e) {
        return fail(e.message);
    } catch (const ConvertError& e) {
        return fail(e.message);
    }
    if (!root.is_object())
        return fail("script must be a mapping");

    Script script;
    if (auto it = root.find("on_failure"); it != root.end()) {
        json policy = *it;
        root.erase(it);
        std::optional<std::string> name;
        if (policy.is_string())
            name = policy.get<std::string>();
        else if (policy.is_object() && policy.size() == 1 && policy.begin().value().is_null())
            name = policy.begin().key();
        if (name == "stop")
            script.on_failure = FailurePolicy::Stop;
        else if (name != "continue")
            return fail("on_failure must be stop or continue");
    }
    auto flow = root.find("flow");
    if (flow == root.end() || !flow->is_array())
        return fail("script has no `flow:` sequence");
    json entries = std::move(*flow);
    root.erase("flow");

    std::size_t n = 0;
    for (const json& entry : entries) {
        ++n;
        if (!entry.is_object() || entry.size() != 1)
            return fail(fmt::format("flow step {}: entries must be single-key mappings", n));
        auto normalized = normalize(entry);
        if (normalized.is_error())
            return fail(fmt::format("flow step {}: {}", n, normalized.error()));
        auto step = step_from_json(normalized.value());
        if (step.is_error())
            return fail(fmt::format("flow step {}: {}", n, step.error()));
        script.flow.push_back(step.release_value());
    }
    for (std::size_t i = 0; i + 1 < script.flow.size(); ++i)
        if (script.flow[i].step.get_if<ops::ExpectExit>())
            return fail("expect_exit must be the last step");
    script.extra = args_of(root);
    return script;
}

std::string Script::to_yaml() const
{
    json top = json_of(extra);
    top.erase("on_failure");
    if (on_failure == FailurePolicy::Stop)
        top["on_failure"] = "stop";
    top.erase("flow");

    std::string flow_text;
    for (const ScriptStep& s : flow) {
        json params = value_of(s);
        params.erase("op");
        for (auto it = params.begin(); it != params.end();) {
            if (it->is_null() && !s.options.contains(it.key()))
                it = params.erase(it);
            else
                ++it;
        }
        flow_text += "- ";
        flow_text += string_text(std::string(s.step.op()));
        flow_text += ':';
        if (params.empty()) {
            flow_text += " null\n";
        } else {
            flow_text += '\n';
            write_members(flow_text, params, 4);
        }
    }

    // `flow` in its sorted place among the other keys.
    std::string out;
    bool flow_written = false;
    auto write_flow = [&] {
        out += flow.empty() ? "flow: []\n" : "flow:\n" + flow_text;
        flow_written = true;
    };
    for (const auto& [key, item] : top.items()) {
        if (!flow_written && key > std::string("flow"))
            write_flow();
        json one = json::object();
        one[key] = item;
        write_members(out, one, 0);
    }
    if (!flow_written)
        write_flow();
    return out;
}

std::string steps_to_yaml(const std::vector<Step>& steps)
{
    Script script;
    for (const Step& step : steps)
        script.flow.push_back(ScriptStep { step, {} });
    return script.to_yaml();
}

zub_base::Result<std::vector<Step>, std::string> steps_from_yaml(std::string_view text)
{
    auto script = Script::from_yaml(text);
    if (script.is_error())
        return Err { script.release_error().message };
    std::vector<Step> steps;
    for (ScriptStep& s : script.value().flow)
        steps.push_back(std::move(s.step));
    return steps;
}

} // namespace zub_script_protocol::format
