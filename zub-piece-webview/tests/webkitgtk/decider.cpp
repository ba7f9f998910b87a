// A decision module of the tests' own: it blocks every address that
// contains the text of the file its configuration names.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {
struct Decider {
    std::string needle;
};
} // namespace

extern "C" {

__attribute__((visibility("default"))) void* test_decider_new() { return new Decider; }

__attribute__((visibility("default"))) void test_decider_free(void* d) { delete static_cast<Decider*>(d); }

__attribute__((visibility("default"))) int test_decider_configure(void* d, const char* config, size_t length)
{
    std::string& needle = static_cast<Decider*>(d)->needle;
    needle.clear();
    std::ifstream in(std::string(config, length));
    std::getline(in, needle);
    return needle.empty() ? 0 : 1;
}

__attribute__((visibility("default"))) int test_decider_decide(void* d, const char* url, const char*, const char*, int,
                                                               char* list, size_t list_size)
{
    const std::string& needle = static_cast<Decider*>(d)->needle;
    if (needle.empty() || !std::strstr(url, needle.c_str()))
        return 0;
    if (list && list_size > 0)
        std::snprintf(list, list_size, "%s", "test");
    return 1;
}
}
