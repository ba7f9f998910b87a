// The saved session's text form and the recently closed tabs.

#include <velto_model/tabs.hpp>

#include <zub_base/saturate.hpp>
#include <zub_url/url.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace velto_model::tabs {

namespace {

using nlohmann::json;

// Builds a document like nlohmann's own parser does, but refuses a key that
// occurs twice in one object instead of keeping the last value.
class StrictDocument {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(number_integer_t v) { return add(v); }
    bool number_unsigned(number_unsigned_t v) { return add(v); }
    bool number_float(number_float_t v, const string_t&) { return add(v); }
    bool string(string_t& v) { return add(std::move(v)); }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool key(string_t& k)
    {
        if (m_open.empty() || m_open.back()->contains(k))
            return false;
        m_key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    json take() { return std::move(m_root); }

private:
    json* place(json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        json& top = *m_open.back();
        if (top.is_array()) {
            top.push_back(std::move(value));
            return &top.back();
        }
        return &(top[m_key] = std::move(value));
    }
    bool add(json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(json value)
    {
        m_open.push_back(place(std::move(value)));
        return true;
    }
    bool close()
    {
        if (m_open.empty())
            return false;
        m_open.pop_back();
        return true;
    }

    json m_root;
    std::vector<json*> m_open;
    std::string m_key;
};

std::optional<json> parse_strict(std::string_view text)
{
    StrictDocument document;
    try {
        if (!json::sax_parse(text, &document, json::input_format_t::json, true))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return document.take();
}

// Reads the fields of a record given as an object (by name) or as an array
// (in field order). A missing field is null in the answer; a duplicate or a
// surplus array element fails.
template <std::size_t N>
std::optional<std::array<const json*, N>> fields(const json& value, const std::array<const char*, N>& names)
{
    std::array<const json*, N> out {};
    if (value.is_object()) {
        for (std::size_t i = 0; i < N; ++i) {
            auto it = value.find(names[i]);
            out[i] = it == value.end() ? nullptr : &*it;
        }
        return out;
    }
    if (value.is_array()) {
        if (value.size() > N)
            return std::nullopt;
        for (std::size_t i = 0; i < value.size(); ++i)
            out[i] = &value[i];
        return out;
    }
    return std::nullopt;
}

bool read_int64(const json& value, std::int64_t& out)
{
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(v);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    return false;
}

std::optional<SavedTab> read_tab(const json& value)
{
    auto f = fields<3>(value, { "url", "title", "viewed" });
    if (!f || !(*f)[0] || !(*f)[0]->is_string())
        return std::nullopt;
    SavedTab tab;
    tab.url = (*f)[0]->get<std::string>();
    if (const json* title = (*f)[1]) {
        if (!title->is_string())
            return std::nullopt;
        tab.title = title->get<std::string>();
    }
    if (const json* viewed = (*f)[2]; viewed && !read_int64(*viewed, tab.viewed))
        return std::nullopt;
    return tab;
}

std::optional<Session> read_session(const json& value)
{
    auto f = fields<2>(value, { "tabs", "selected" });
    if (!f || !(*f)[0] || !(*f)[0]->is_array())
        return std::nullopt;
    Session session;
    for (const json& item : *(*f)[0]) {
        auto tab = read_tab(item);
        if (!tab)
            return std::nullopt;
        session.tabs.push_back(std::move(*tab));
    }
    if (const json* selected = (*f)[1]) {
        std::int64_t index = 0;
        if (!read_int64(*selected, index) || index < 0)
            return std::nullopt;
        session.selected = zub_base::saturating_cast<std::size_t>(index);
    }
    return session;
}

} // namespace

Session Session::decode(std::string_view text)
{
    auto document = parse_strict(text);
    if (!document)
        return {};
    auto session = read_session(*document);
    if (!session)
        return {};
    if (session->selected >= session->tabs.size())
        session->selected = session->tabs.empty() ? 0 : session->tabs.size() - 1;
    return std::move(*session);
}

std::string Session::encode() const
{
    // ordered_json keeps the keys in insertion order, which is the format's order.
    nlohmann::ordered_json saved_tabs = nlohmann::ordered_json::array();
    for (const SavedTab& tab : tabs) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["url"] = tab.url;
        item["title"] = tab.title;
        item["viewed"] = tab.viewed;
        saved_tabs.push_back(std::move(item));
    }
    nlohmann::ordered_json session = nlohmann::ordered_json::object();
    session["tabs"] = std::move(saved_tabs);
    session["selected"] = selected;
    try {
        // A title cut inside a character is written with U+FFFD rather than losing the session.
        return session.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception&) {
        return {};
    }
}

void Session::expire(std::int64_t now, std::int64_t max_age)
{
    std::vector<SavedTab> kept;
    std::size_t new_selected = 0;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        SavedTab& tab = tabs[i];
        if (i == selected)
            new_selected = kept.size();
        else if (tab.viewed > 0 && zub_base::saturating_sub(now, tab.viewed) > max_age)
            continue;
        kept.push_back(std::move(tab));
    }
    tabs = std::move(kept);
    selected = tabs.empty() ? 0 : std::min(new_selected, tabs.size() - 1);
}

Session Session::capture(std::span<const OpenTab> open, std::optional<std::size_t> selected)
{
    Session session;
    std::optional<std::size_t> saved_selected;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const OpenTab& tab = open[i];
        if (tab.privacy == Privacy::Private)
            continue;
        if (selected && i <= *selected)
            saved_selected = session.tabs.size();
        // A password typed into an address is for that load, never for the profile.
        session.tabs.push_back({ zub_url::without_password(tab.url), std::string(tab.title), tab.viewed });
    }
    session.selected = session.tabs.empty() ? 0 : std::min(saved_selected.value_or(0), session.tabs.size() - 1);
    return session;
}

bool ClosedTabs::push(ClosedTab tab, Privacy privacy)
{
    if (privacy == Privacy::Private || tab.url.empty() || tab.url == "about:blank")
        return false;
    tab.url = zub_url::without_password(tab.url);
    m_entries.push_back(std::move(tab));
    if (m_entries.size() > CAPACITY)
        m_entries.erase(m_entries.begin());
    return true;
}

std::optional<ClosedTab> ClosedTabs::take(std::size_t i)
{
    if (i >= m_entries.size())
        return std::nullopt;
    auto it = m_entries.end() - 1 - static_cast<std::ptrdiff_t>(i);
    ClosedTab tab = std::move(*it);
    m_entries.erase(it);
    return tab;
}

void ClosedTabs::clear()
{
    m_entries.clear();
}

} // namespace velto_model::tabs
