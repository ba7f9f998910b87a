#include <zub_base/panic.hpp>

#include <cstdio>
#include <cstdlib>

#include <zub_base/log.hpp>

namespace zub_base {

void panic(std::string text) { throw Panic(std::move(text)); }

std::string panic_text(const std::exception_ptr& payload, std::string_view fallback)
{
    if (!payload)
        return std::string(fallback);
    try {
        std::rethrow_exception(payload);
    } catch (const Panic& p) {
        return p.text();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? std::string(s) : std::string(fallback);
    } catch (...) {
        return std::string(fallback);
    }
}

void fatal(std::string_view target, std::string_view message)
{
    ZUB_ERROR(target, "{}", message);
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace zub_base
