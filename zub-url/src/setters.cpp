// The URL API's setters: each runs the state machine from one state over
// the URL's own record, then writes the record back.

#include <zub_url/url.hpp>

#include "url_record.hpp"

#include <zub_url/percent_encoding.hpp>

namespace zub_url {
namespace {

using detail::State;
using detail::UrlRecord;

template <class Edit>
void edit(Url& url, Edit&& change)
{
    UrlRecord record;
    UrlAccess::to_record(url, record);
    change(record);
    if (detail::serialised_size(record) <= detail::MAX_HREF)
        url = UrlAccess::from_record(record);
}

void run_from(UrlRecord& record, std::string_view value, State state)
{
    ParseError ignored {};
    (void)detail::basic_parse(value, nullptr, record, state, nullptr, ignored);
}

// An opaque path loses its trailing spaces once nothing follows it.
void strip_trailing_spaces_from_opaque_path(UrlRecord& record)
{
    if (!record.opaque_path || record.has_fragment || record.has_query)
        return;
    while (!record.path.empty() && record.path.back() == ' ')
        record.path.pop_back();
}

} // namespace

zub_base::Result<void, ParseError> Url::set_href(std::string_view value)
{
    auto parsed = Url::parse(value);
    if (!parsed)
        return zub_base::Err {parsed.error()};
    *this = std::move(parsed).value();
    return {};
}

void Url::set_protocol(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        std::string input(value);
        input.push_back(':');
        run_from(record, input, State::SchemeStart);
    });
}

void Url::set_username(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        if (record.cannot_have_credentials_or_port())
            return;
        record.username = percent_encode(value, EncodeSet::Userinfo);
    });
}

void Url::set_password(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        if (record.cannot_have_credentials_or_port())
            return;
        record.password = percent_encode(value, EncodeSet::Userinfo);
    });
}

void Url::set_host(std::string_view value)
{
    if (m_opaque_path)
        return;
    edit(*this, [&](UrlRecord& record) { run_from(record, value, State::Host); });
}

void Url::set_hostname(std::string_view value)
{
    if (m_opaque_path)
        return;
    edit(*this, [&](UrlRecord& record) { run_from(record, value, State::Hostname); });
}

void Url::set_port(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        if (record.cannot_have_credentials_or_port())
            return;
        if (value.empty())
            record.port = -1;
        else
            run_from(record, value, State::Port);
    });
}

void Url::set_pathname(std::string_view value)
{
    if (m_opaque_path)
        return;
    edit(*this, [&](UrlRecord& record) {
        record.path.clear();
        run_from(record, value, State::PathStart);
    });
}

void Url::set_search(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        if (value.empty()) {
            record.has_query = false;
            record.query.clear();
            strip_trailing_spaces_from_opaque_path(record);
            return;
        }
        if (value.front() == '?')
            value.remove_prefix(1);
        record.query.clear();
        record.has_query = true;
        run_from(record, value, State::Query);
    });
}

void Url::set_hash(std::string_view value)
{
    edit(*this, [&](UrlRecord& record) {
        if (value.empty()) {
            record.has_fragment = false;
            record.fragment.clear();
            strip_trailing_spaces_from_opaque_path(record);
            return;
        }
        if (value.front() == '#')
            value.remove_prefix(1);
        record.fragment.clear();
        record.has_fragment = true;
        run_from(record, value, State::Fragment);
    });
}

} // namespace zub_url
