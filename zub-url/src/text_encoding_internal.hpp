#pragma once

#include <zub_url/text_encoding.hpp>

namespace zub_url::detail {

// The query writer of the parser for a legacy encoding.
inline void append_percent_encoded_in(std::string& out, std::string_view text, EncodeSet set,
                                      const TextEncoding& encoding)
{
    append_percent_encoded(out, text, set, encoding, SpaceAsPlus::No);
}

} // namespace zub_url::detail
