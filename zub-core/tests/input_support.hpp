#pragma once

// Nodes to hang input and menus on, a chain of layout-only wrappers, a log of
// what each node's handlers saw, and the tree's warnings as they were logged.

#include <string>
#include <vector>

#include <zub_base/log.hpp>
#include <zub_core/layout/pass_through.hpp>

#include "tree_support.hpp"

namespace input_support {

using namespace tree_support;
using zub_core::tree::EventHandler;

// The warnings logged under the tree's target while it lives.
class TreeWarnings {
public:
    TreeWarnings()
        : m_observer([this](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn && r.target == "zub_core::tree")
                messages.emplace_back(r.message);
        })
    {
    }
    std::vector<std::string> messages;

private:
    zub_base::log::Observer m_observer;
};

class InputFixture : public TreeFixture {
protected:
    RNode native(RNode parent, std::string_view kind, const std::any& props)
    {
        return with([&](Tree& t) {
            RNode n = t.create_node(kind, props, std::make_shared<zub_core::layout::LeafLayout>(), Flex {}, true,
                                    false, {});
            t.attach(parent, n);
            return n;
        });
    }
    RNode field(RNode parent) { return native(parent, "zub.text_field", zub_spec::props::TextFieldProps {}); }
    RNode button(RNode parent, std::string title = "OK")
    {
        zub_spec::props::ButtonProps props;
        props.title = std::move(title);
        return native(parent, "zub.button", props);
    }
    RNode wrapper(RNode parent) { return group(parent, std::make_shared<zub_core::layout::PassThrough>()); }

    // `depth` single-child layout-only wrappers under `parent`, outermost
    // first; the last one is where the wrapped piece goes.
    std::vector<RNode> wrappers(RNode parent, int depth)
    {
        std::vector<RNode> chain;
        for (int i = 0; i < depth; ++i)
            chain.push_back(wrapper(chain.empty() ? parent : chain.back()));
        return chain;
    }

    // Every event the node's handlers see is logged as "<name>:<event name>".
    void record(RNode node, std::string name)
    {
        with([&](Tree& t) {
            t.on_event(node, EventHandler([this, name](const zub_spec::Event& e) {
                log.push_back(name + ":" + std::string(e.name()));
            }));
        });
    }

    std::vector<std::string> log;
};

} // namespace input_support
