#pragma once

// A navigation level for tests: a stack of pages (or a selector showing one)
// that takes the segments it knows and logs every call it gets.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/nav/controller.hpp>

namespace nav_support {

using zub_core::nav::NavController;
using zub_core::nav::NavToken;

using Log = std::shared_ptr<std::vector<std::string>>;

struct Level : std::enable_shared_from_this<Level> {
    std::string name;
    Log log;
    std::set<std::string> known; // empty: every segment
    bool selector = false;
    std::vector<std::string> pages;
    std::uint64_t layer = 0;
    bool active = true;
    std::uint32_t depth = 0;

    bool knows(std::string_view s) const { return known.empty() || known.contains(std::string(s)); }
    void note(std::string what) { log->push_back(name + "." + what); }

    NavController controller()
    {
        std::shared_ptr<Level> self = shared_from_this();
        NavController c;
        c.open = [self](std::string_view s) {
            self->note("open(" + std::string(s) + ")");
            if (s.empty()) {
                bool moved = !self->pages.empty();
                self->pages.clear();
                return moved;
            }
            if (!self->knows(s))
                return false;
            self->pages = { std::string(s) };
            return true;
        };
        c.back = [self] {
            self->note("back");
            if (self->selector || self->pages.empty())
                return false;
            self->pages.pop_back();
            return true;
        };
        c.top = [self] { return self->pages.empty() ? std::string {} : self->pages.back(); };
        c.accept = [self](std::string_view s) {
            self->note("accept(" + std::string(s) + ")");
            if (!self->knows(s))
                return false;
            if (self->selector)
                self->pages = { std::string(s) };
            else
                self->pages.emplace_back(s);
            return true;
        };
        c.segments = [self] { return self->pages; };
        c.layer = [self] { return self->layer; };
        c.active = [self] { return self->active; };
        c.depth = depth;
        return c;
    }
};

class NavFixture : public ::testing::Test {
protected:
    void SetUp() override { zub_core::nav::clear_controllers(); }
    void TearDown() override { zub_core::nav::clear_controllers(); }

    std::shared_ptr<Level> level(std::string name, std::uint32_t depth = 0, std::vector<std::string> pages = {},
                                 std::set<std::string> known = {})
    {
        auto l = std::make_shared<Level>();
        l->name = std::move(name);
        l->log = log;
        l->depth = depth;
        l->pages = std::move(pages);
        l->known = std::move(known);
        return l;
    }
    NavToken add(const std::shared_ptr<Level>& l) { return zub_core::nav::register_nav(l->controller()); }

    std::vector<std::string> take_log() { return std::exchange(*log, {}); }

    Log log = std::make_shared<std::vector<std::string>>();
};

} // namespace nav_support
