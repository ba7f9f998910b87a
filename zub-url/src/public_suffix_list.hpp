#pragma once

// The list behind the public-suffix functions. The process uses the system's
// list; tests load a list file of their own to check against its test cases.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct psl_ctx_st;

namespace zub_url::detail {

class SuffixList {
public:
    // The newest of libpsl's built-in list and the distribution's list file.
    static const SuffixList& system();
    // A list file in the list's own text format; none when it cannot be read.
    static std::unique_ptr<SuffixList> load_file(const std::string& path);

    ~SuffixList();
    SuffixList(const SuffixList&) = delete;
    SuffixList& operator=(const SuffixList&) = delete;

    std::optional<std::string> registrable_domain(std::string_view host) const;
    std::optional<std::string> public_suffix(std::string_view host) const;
    bool is_public_suffix(std::string_view host) const;
    bool same_site(std::string_view host_a, std::string_view host_b) const;

private:
    SuffixList(const psl_ctx_st* ctx, bool owned) : m_ctx(ctx), m_owned(owned) {}

    const psl_ctx_st* m_ctx;
    bool m_owned;
};

} // namespace zub_url::detail
