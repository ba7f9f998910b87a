// A request check allocates nothing: the engine's tables answer it as they
// stand. Counted by replacing the global allocation functions of this binary.

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.hpp"

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

// Kept out of line so that the compiler does not pair a visible malloc with
// a visible free across the replaced operators.
[[gnu::noinline]] void* acquire(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
} // namespace

void* operator new(std::size_t size) { return acquire(size); }
void* operator new[](std::size_t size) { return acquire(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return acquire(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace velto_filters {
namespace {

// The lists without their regular-expression filters, whose library matcher
// allocates as it runs.
std::string without_regexes(const std::string& list)
{
    std::istringstream in(list);
    std::string out, line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        if (l.substr(0, 2) == "@@")
            l.remove_prefix(2);
        if (l.size() > 2 && l.front() == '/' && (l.back() == '/' || l.find("/$") != std::string_view::npos))
            continue;
        out += line;
        out += '\n';
    }
    return out;
}

TEST(Allocation, CheckingTheRealRequestsAllocatesNothing)
{
    auto easylist = testing::testdata_file("easylist/easylist.txt");
    auto easyprivacy = testing::testdata_file("easylist/easyprivacy.txt");
    auto requests = testing::testdata_file("adblock/matching-test-requests.json");
    if (!easylist || !easyprivacy || !requests)
        GTEST_SKIP() << "the shared test data is absent";
    FilterSet set;
    set.add_list(without_regexes(*easylist), ListFormat::Standard);
    set.add_list(without_regexes(*easyprivacy), ListFormat::Standard);
    Engine engine(set);

    std::size_t checked = 0, blocked = 0;
    for (const auto& c : nlohmann::json::parse(*requests)) {
        std::string type = c.at("type");
        if (type == "xhr" || type == "fetch")
            type = "xmlhttprequest";
        auto made = Request::make(c.at("url").get<std::string>(), c.at("sourceUrl").get<std::string>(), type);
        if (!made)
            continue;
        allocations = 0;
        counting = true;
        CheckResult r = engine.check(*made);
        CheckResult s = engine.check_subset(*made, Engine::EarlierMatch::Found, Engine::ExceptionSearch::Always);
        counting = false;
        ASSERT_EQ(allocations, 0u) << made->url();
        blocked += r.matched || s.exception;
        ++checked;
    }
    EXPECT_GT(checked, 8000u);
    EXPECT_GT(blocked, checked / 4) << "the checks did find filters";
}

TEST(Allocation, TheCounterSeesAllocations)
{
    allocations = 0;
    counting = true;
    auto* p = new std::string(100, 'x');
    counting = false;
    delete p;
    EXPECT_GE(allocations, 1u);
}

} // namespace
} // namespace velto_filters
