#pragma once

// Host names for tests, answered in place of the system's resolver while a
// TestNames lives: each name gets its answers in turn and keeps the last,
// so that a name can first lead to one address and then to another, as a
// name with a short-lived DNS answer does. Every other name is not found,
// so a test reaches nothing by name but what it set up. The test server's
// certificate holds the names under "zub.test". "localhost" and address
// texts never come here: GIO answers them itself.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zub_part_http::testing {

class TestNames {
public:
    // Name -> its answers in turn, each a list of IP address texts.
    using Answers = std::map<std::string, std::vector<std::vector<std::string>>>;
    explicit TestNames(Answers answers);
    TestNames(const TestNames&) = delete;
    TestNames& operator=(const TestNames&) = delete;
    // Puts back the resolver that was the default before.
    ~TestNames();
    // How many times the name was looked up.
    unsigned lookups(const std::string& name) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    void* m_previous = nullptr;
};

} // namespace zub_part_http::testing
