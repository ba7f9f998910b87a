#pragma once

#include <zub_url/idna.hpp>

#include <string>
#include <string_view>

namespace zub_url::detail {

// domain_to_ascii writing into a reused buffer; false on failure.
bool domain_to_ascii_into(std::string_view domain, DomainRules rules, std::string& out);

} // namespace zub_url::detail
