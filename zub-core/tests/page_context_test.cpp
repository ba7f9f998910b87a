// The page context of toolbar contributions: frames pushed around pages, the
// window being built, and the queries over them.

#include "tree_support.hpp"

#include <zub_base/panic.hpp>
#include <zub_core/toolbar/page_context.hpp>

using namespace tree_support;
using namespace zub_core::toolbar;

namespace {

class PageContext : public TreeFixture {};

TEST_F(PageContext, OutsideAnyPageOrWindowBuildEverythingIsTheRoot)
{
    EXPECT_EQ(window_being_built(), root);
    EXPECT_EQ(current_page_window(), root);
    EXPECT_EQ(current_chrome(), Chrome::window(root));
    EXPECT_FALSE(current_page_gate());
    EXPECT_EQ(current_page_column(), 0);
    EXPECT_EQ(zub_core::tree::seams::window_being_built(), std::nullopt);
}

TEST_F(PageContext, NestedFramesAnswerFromTheInnerOne)
{
    RNode outer_page = group(root), inner_page = group(outer_page), other_window = group(root);
    PageGate outer_gate = [] { return true; };
    with_page_in(outer_page, outer_gate, 1, root, [&] {
        with_page_in(inner_page, {}, 2, other_window, [&] {
            EXPECT_EQ(current_chrome(), Chrome::page(inner_page));
            EXPECT_EQ(current_page_window(), other_window);
            EXPECT_EQ(current_page_column(), 2);
            EXPECT_FALSE(current_page_gate()); // an outer gate is not consulted
        });
        EXPECT_EQ(current_chrome(), Chrome::page(outer_page));
        EXPECT_EQ(current_page_window(), root);
        EXPECT_EQ(current_page_column(), 1);
        EXPECT_TRUE(current_page_gate().shares_with(outer_gate));
    });
    EXPECT_EQ(current_chrome(), Chrome::window(root));
    EXPECT_EQ(outer_gate.use_count(), 1); // the frame released its reference
}

TEST_F(PageContext, WithPageInsideWithWindowTakesThatWindow)
{
    RNode window = group(root), page = group(window);
    int answer = with_window(window, [&] {
        EXPECT_EQ(window_being_built(), window);
        EXPECT_EQ(zub_core::tree::seams::window_being_built(), window);
        EXPECT_EQ(current_chrome(), Chrome::window(window));
        return with_page(page, [&] {
            EXPECT_EQ(current_page_window(), window);
            EXPECT_EQ(current_page_column(), 3);
            EXPECT_FALSE(current_page_gate());
            return 7;
        });
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(window_being_built(), root);
}

TEST_F(PageContext, NestedWindowsRestoreTheOuterOne)
{
    RNode a = group(root), b = group(root);
    with_window(a, [&] {
        with_window(b, [&] { EXPECT_EQ(window_being_built(), b); });
        EXPECT_EQ(window_being_built(), a);
    });
}

TEST_F(PageContext, APanicInsideLeavesTheContextAsItWas)
{
    RNode window = group(root), page = group(window);
    PageGate gate = [] { return false; };
    EXPECT_THROW(with_window(window, [&] {
        with_page_gated(page, gate, 1, [&] {
            EXPECT_EQ(current_page_window(), window);
            zub_base::panic("while building");
        });
    }), zub_base::Panic);
    EXPECT_EQ(current_chrome(), Chrome::window(root));
    EXPECT_FALSE(current_page_gate());
    EXPECT_EQ(window_being_built(), root);
    EXPECT_EQ(gate.use_count(), 1);
}

TEST_F(PageContext, ResetForgetsFramesAndTheWindow)
{
    RNode window = group(root), page = group(window);
    with_window(window, [&] {
        zub_core::toolbar::detail::push_page(PageFrame { page, window, {}, 1 });
        zub_core::toolbar::detail::reset_page_context();
        EXPECT_EQ(current_chrome(), Chrome::window(root));
    });
}

} // namespace
