#pragma once

// application/x-www-form-urlencoded: the name-value lists of query strings
// and form bodies.

#include <zub_url/text_encoding.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub_url {

using FormEntries = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" (skipping empty pieces) and at each piece's first "=",
// reads "+" as a space and decodes %XX; bytes that are not UTF-8 become U+FFFD.
FormEntries parse_form(std::string_view input);

// Joins the entries with "&" and "=", writing spaces as "+" and every byte
// outside ASCII letters, digits and "*-._" as %XX, after writing the text
// in `encoding`.
std::string serialize_form(const FormEntries& entries, TextEncoding encoding = TextEncoding::utf8());

} // namespace zub_url
