// Address handling on arbitrary text: the fast reading of serialised
// addresses must agree with the parser wherever it answers, an edited
// address must load what the original loads, and nothing may crash.

#include <velto_model/address.hpp>
#include <velto_model/tabs.hpp>

#include "web_address.hpp"

#include <zub_url/url.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace velto_model;

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = zub_url::Url::parse(text);

    if (auto canonical = web::read_canonical(text)) {
        check(parsed.is_ok());
        check(parsed->href() == text);
        check(canonical->scheme == parsed->scheme());
        check(canonical->host == parsed->hostname());
        check(canonical->port == parsed->port_number());
        check(canonical->root == (parsed->pathname() == "/" && !parsed->query()));
    }
    if (auto authority = web::read_canonical(text, web::Scope::Authority)) {
        check(parsed.is_ok());
        check(authority->scheme == parsed->scheme());
        check(authority->host == parsed->hostname());
        check(authority->port == parsed->port_number());
    }

    auto classified = address::classify(text);
    if (classified.is_url() && (classified.text().starts_with("http://") || classified.text().starts_with("https://"))) {
        // The edited text, typed back in, keeps the address's structure:
        // scheme, host, port, path segments, query and fragment.
        auto original = zub_url::Url::parse(classified.text());
        auto again = address::classify(address::editable(classified.text()));
        check(original.is_ok() && again.is_url());
        auto edited = zub_url::Url::parse(again.text());
        check(edited.is_ok());
        check(edited->scheme() == original->scheme());
        check(edited->hostname() == original->hostname());
        check(edited->port() == original->port());
        auto slashes = [](std::string_view path) { return std::count(path.begin(), path.end(), '/'); };
        check(slashes(edited->pathname()) == slashes(original->pathname()));
        check(edited->query().has_value() == original->query().has_value());
        check(edited->fragment().has_value() == original->fragment().has_value());
        check(!edited->has_credentials());
    }
    (void)address::display(text, address::DisplayForm::Short);
    (void)address::monogram(text);
    (void)address::upgrade_to_https(text);

    tabs::Session session = tabs::Session::decode(text);
    check(session.tabs.empty() ? session.selected == 0 : session.selected < session.tabs.size());
    check(tabs::Session::decode(session.encode()) == session);
    return 0;
}
