#pragma once

// A native list (or outline) on the recording toolkit, and row builders that
// log what they build and rebind. The test plays the native view: it calls
// the source the driver attached, with cell views of its own.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zub_core/list/list.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>
#include <zub_reactive/scope.hpp>

#include "tree_support.hpp"

namespace list_support {

using namespace tree_support;
using zub_core::list::ListDriver;
using zub_core::tree::BuiltItem;
using zub_core::tree::BuiltRow;
using zub_core::tree::CellKey;
using zub_core::tree_driver::TreeDriver;
using zub_reactive::Scope;
using zub_spec::Handle;
namespace props = zub_spec::props;

// What one build gave.
struct Built {
    std::size_t row = 0; // a data row, or an item token
    bool header = false;
    RNode root;
    RNode content;
    Scope scope;
};

inline CellKey key_of(const Handle& cell) { return zub_core::tree::cell_key(cell); }

class ListFixture : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Labels take the height the test gives their view (22 by default);
        // lists and outlines take what they are offered.
        kit->set_measure([this](const MockView& v, Proposal p) {
            if (v.kind == "zub.label") {
                ++label_measures;
                auto it = content_heights.find(v.node.value);
                return Size { p.width.value_or(100), it == content_heights.end() ? 22.0 : it->second };
            }
            return Size { p.width.value_or(0), p.height.value_or(0) };
        });
        auto at = std::make_shared<AtRects>();
        rects = at->rects;
        host = group(root, at);
    }

    // A list node placed at the rectangle (300 wide by default) under the window root.
    RNode make_list(bool realised = true, Rect rect = { 0, 0, 300, 400 })
    {
        RNode list = with([&](Tree& t) {
            RNode n = t.create_node("zub.list", props::ListProps {}, std::make_shared<zub_core::layout::LeafLayout>(),
                                    Flex {}, realised, true, {});
            t.attach(host, n);
            return n;
        });
        place(list, rect);
        return list;
    }

    RNode make_outline(Rect rect = { 0, 0, 240, 400 })
    {
        RNode outline = with([&](Tree& t) {
            RNode n = t.create_node("zub.tree", props::TreeProps {}, std::make_shared<zub_core::layout::LeafLayout>(),
                                    Flex {}, true, true, {});
            t.attach(host, n);
            return n;
        });
        place(outline, rect);
        return outline;
    }

    void place(RNode node, Rect rect)
    {
        (*rects)[node] = rect;
        with([&](Tree& t) { t.mark_needs_measure(host); });
    }

    // A label under the cell root, in a new scope: what a row piece builds.
    Built build_under(RNode cell_root, std::size_t row, bool header)
    {
        Built b;
        b.row = row;
        b.header = header;
        b.root = cell_root;
        b.scope = Scope::child();
        b.content = with([&](Tree& t) {
            RNode n = t.create_node("zub.label", props::LabelProps { .text = "row" },
                                    std::make_shared<zub_core::layout::LeafLayout>(), Flex {}, true, false,
                                    b.scope.key());
            t.attach(cell_root, n);
            return n;
        });
        builds.push_back(b);
        return b;
    }

    ListDriver driver(std::size_t rows)
    {
        row_count = std::make_shared<std::size_t>(rows);
        ListDriver d;
        d.count = [count = row_count] { return *count; };
        d.key = [](std::size_t row) { return 1000 + row; };
        d.build_row = [this](std::size_t row, RNode cell_root) {
            Built b = build_under(cell_root, row, false);
            return BuiltRow { b.scope, [this, content = b.content](std::size_t to) { rebinds.push_back({ content, to }); } };
        };
        return d;
    }

    // Adjacent rows with equal letters share a section.
    void add_sections(ListDriver& d, std::string keys)
    {
        section_keys = std::make_shared<std::string>(std::move(keys));
        d.sections = zub_core::list::ListSectionsDriver {
            [keys = section_keys](std::size_t row) { return static_cast<std::uint64_t>((*keys)[row]); },
            [this](std::size_t first_row, RNode cell_root) {
                Built b = build_under(cell_root, first_row, true);
                return BuiltRow { b.scope, [this, content = b.content](std::size_t to) {
                                     rebinds.push_back({ content, to });
                                 } };
            },
        };
    }

    zub_spec::ListSource& source(RNode list) { return *view_of(list).list_source; }
    zub_spec::TreeSource& tree_source(RNode outline) { return *view_of(outline).tree_source; }

    Handle new_cell() { return MockToolkit::make_view(); }

    const zub_core::tree::BoundCell* record(RNode list, const Handle& cell)
    {
        return with([&](Tree& t) -> const zub_core::tree::BoundCell* {
            const auto* state = t.list_state(list);
            if (!state)
                return nullptr;
            auto it = state->cells.find(key_of(cell));
            return it == state->cells.end() ? nullptr : &it->second;
        });
    }

    // The patches of one type the node's view received.
    template <class P>
    std::vector<P> patches(RNode node)
    {
        return view_of(node).patches_as<P>();
    }

    void set_content_height(RNode content, double height)
    {
        content_heights[content.id().value] = height;
        with([&](Tree& t) { t.mark_needs_measure(content); });
    }

    RNode host;
    std::shared_ptr<std::map<RNode, Rect>> rects;
    std::vector<Built> builds;
    std::vector<std::pair<RNode, std::size_t>> rebinds; // content node, new row or token
    std::map<std::uint64_t, double> content_heights; // by NodeId value
    int label_measures = 0;
    std::shared_ptr<std::size_t> row_count;
    std::shared_ptr<std::string> section_keys;
};

} // namespace list_support
