#include "regex.hpp"

namespace velto_filters::detail {

std::unique_ptr<re2::RE2> compile_regex(std::string_view body, bool match_case)
{
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_never_capture(true);
    options.set_case_sensitive(match_case);
    return std::make_unique<re2::RE2>(re2::StringPiece(body.data(), body.size()), options);
}

RegexVerdict regex_verdict(std::string_view body, bool match_case)
{
    if (body.size() > MAX_REGEX_LENGTH)
        return RegexVerdict::Unsupported;
    auto regex = compile_regex(body, match_case);
    switch (regex->error_code()) {
    case re2::RE2::NoError:
        return RegexVerdict::Usable;
    case re2::RE2::ErrorMissingBracket:
    case re2::RE2::ErrorMissingParen:
    case re2::RE2::ErrorUnexpectedParen:
    case re2::RE2::ErrorTrailingBackslash:
    case re2::RE2::ErrorRepeatArgument:
        return RegexVerdict::Invalid; // broken in any syntax
    default:
        return RegexVerdict::Unsupported;
    }
}

} // namespace velto_filters::detail
