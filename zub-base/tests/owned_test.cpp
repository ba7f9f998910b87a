#include <zub_base/g_owned.hpp>
#include <zub_base/owned.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every resource given up, in order.
std::vector<int*> g_released;
void release_counted(int* resource) { g_released.push_back(resource); }
using OwnedInt = zub_base::Owned<int, release_counted>;

// Fills the out-argument as a C call that makes a resource does.
bool make(int* made, int** out)
{
    *out = made;
    return made != nullptr;
}

struct OwnedTest : ::testing::Test {
    void SetUp() override { g_released.clear(); }
    int a = 1, b = 2;
};

TEST_F(OwnedTest, GivesUpOnceWhenItGoesAndNotAfterRelease)
{
    {
        OwnedInt owned(&a);
        OwnedInt moved = std::move(owned);
        EXPECT_TRUE(g_released.empty()) << "a move gives nothing up";
    }
    EXPECT_EQ(g_released, std::vector<int*> { &a });

    g_released.clear();
    {
        OwnedInt handed(&b);
        EXPECT_EQ(handed.release(), &b);
    }
    EXPECT_TRUE(g_released.empty()) << "released to the caller";
}

TEST_F(OwnedTest, OutTakesWhatTheCallMadeAndGivesUpWhatWasHeld)
{
    OwnedInt owned(&a);
    EXPECT_TRUE(make(&b, zub_base::out(owned)));
    EXPECT_EQ(owned.get(), &b);
    EXPECT_EQ(g_released, std::vector<int*> { &a }) << "the old resource went";

    EXPECT_FALSE(make(nullptr, zub_base::out(owned)));
    EXPECT_EQ(owned.get(), nullptr);
    EXPECT_EQ(g_released, (std::vector<int*> { &a, &b }));
}

TEST(GOwned, AnErrorFilledThroughOutIsHeld)
{
    zub_base::OwnedError error;
    g_set_error(zub_base::out(error), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no %s", "file");
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->message, "no file");
    // GLib warns of an error set over another; out() hands the call an empty one.
    g_set_error_literal(zub_base::out(error), G_IO_ERROR, G_IO_ERROR_FAILED, "again");
    EXPECT_STREQ(error->message, "again");
}

TEST(GOwned, AnObjectListGivesUpEachObject)
{
    GObject* first = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    GObject* second = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    gpointer first_alive = first, second_alive = second;
    g_object_add_weak_pointer(first, &first_alive);
    g_object_add_weak_pointer(second, &second_alive);
    {
        zub_base::OwnedObjectList list(g_list_prepend(g_list_prepend(nullptr, first), second));
    }
    EXPECT_EQ(first_alive, nullptr);
    EXPECT_EQ(second_alive, nullptr);
}

// An idle source on the default context that counts its runs and stays.
gboolean count_run(gpointer data)
{
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
}

// The runs of the counting sources over a few turns of the default context
// that never wait.
int runs_of_a_turn(int& runs)
{
    runs = 0;
    for (int turn = 0; turn < 5; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    return runs;
}

TEST(GOwned, ASourceIdIsRemovedWithItsOwnerAndKeptAfterRelease)
{
    int runs = 0;
    {
        zub_base::OwnedSourceId owned(g_idle_add(count_run, &runs));
        zub_base::OwnedSourceId moved = std::move(owned);
        EXPECT_FALSE(owned) << "a move leaves nothing to remove";
        EXPECT_GT(g_main_context_iteration(nullptr, FALSE), 0) << "the source runs while its owner is there";
    }
    EXPECT_EQ(runs_of_a_turn(runs), 0) << "gone with its owner";

    guint kept = 0;
    {
        zub_base::OwnedSourceId owned(g_idle_add(count_run, &runs));
        kept = owned.release();
    }
    EXPECT_GT(runs_of_a_turn(runs), 0) << "released, the source stays";
    g_source_remove(kept);

    zub_base::OwnedSourceId replaced(g_idle_add(count_run, &runs));
    replaced.reset(g_idle_add(count_run, &runs));
    replaced.reset();
    EXPECT_EQ(runs_of_a_turn(runs), 0) << "each source held was removed as the next took its place";
}

} // namespace
