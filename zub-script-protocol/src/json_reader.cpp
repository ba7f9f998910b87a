#include "json_reader.hpp"

#include <set>
#include <vector>

#include <fmt/core.h>

namespace zub_script_protocol::detail {

namespace {

using nlohmann::json;

// Builds the value as nlohmann's own DOM reader does, keeping the member
// names of each open object so that a repeated one stops the parse.
class StrictSax final : public nlohmann::json_sax<json> {
public:
    json root;
    std::string error;

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool value) override { return put(json(value)); }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
    bool string(string_t& value) override { return put(json(std::move(value))); }
    bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }

    bool start_object(std::size_t) override
    {
        json* made = open(json::object());
        m_stack.push_back({ made, {}, {} });
        return true;
    }
    bool key(string_t& name) override
    {
        Frame& top = m_stack.back();
        if (!top.names.insert(name).second) {
            error = fmt::format("duplicate field `{}`", name);
            return false;
        }
        top.pending_key = std::move(name);
        return true;
    }
    bool end_object() override
    {
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        json* made = open(json::array());
        m_stack.push_back({ made, {}, {} });
        return true;
    }
    bool end_array() override
    {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override
    {
        error = ex.what();
        return false;
    }

private:
    struct Frame {
        json* value;
        std::set<std::string> names;
        std::string pending_key;
    };

    // Places a new value where the parse stands and answers where it lives.
    json* open(json value)
    {
        if (m_stack.empty()) {
            root = std::move(value);
            return &root;
        }
        Frame& top = m_stack.back();
        if (top.value->is_object())
            return &((*top.value)[top.pending_key] = std::move(value));
        top.value->push_back(std::move(value));
        return &top.value->back();
    }
    bool put(json value)
    {
        open(std::move(value));
        return true;
    }

    std::vector<Frame> m_stack;
};

} // namespace

zub_base::Result<nlohmann::json, std::string> parse_strict(std::string_view text)
{
    StrictSax sax;
    bool ok = json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
    if (!ok)
        return zub_base::Err { sax.error.empty() ? std::string("unreadable JSON") : sax.error };
    return std::move(sax.root);
}

} // namespace zub_script_protocol::detail
