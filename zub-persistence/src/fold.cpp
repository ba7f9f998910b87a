#include "fold.hpp"

#include <memory>

#include <sqlite3.h>
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <zub_base/utf8.hpp>

namespace zub_persistence::detail {

namespace {
struct CaseMapCloser {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

UCaseMap* root_case_map()
{
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The root locale: no language-specific mappings, final sigma by context.
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
    }();
    return map.get();
}

void fold_function(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    auto* data = sqlite3_value_text(argv[0]);
    int length = sqlite3_value_bytes(argv[0]);
    std::string folded = fold_text(std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length)));
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
} // namespace

std::string fold_text(std::string_view text)
{
    std::string valid = zub_base::utf8::is_valid(text) ? std::string(text) : zub_base::utf8::make_valid(text);
    if (valid.empty())
        return valid;
    UCaseMap* map = root_case_map();
    std::string out(valid.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), valid.data(), static_cast<int32_t>(valid.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return valid;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return valid;
}

int register_fold(::sqlite3* db)
{
    return sqlite3_create_function_v2(db, "zub_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fold_function, nullptr, nullptr, nullptr);
}

} // namespace zub_persistence::detail
