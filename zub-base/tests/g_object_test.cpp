#include <zub_base/g_object.hpp>

#include <gtest/gtest.h>

namespace {

// An object whose weak pointer clears when its last reference goes.
struct Watched {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    gpointer alive = object;
    Watched() { g_object_add_weak_pointer(object, &alive); }
    bool gone() const { return alive == nullptr; }
};

TEST(GObjectRef, AdoptedAndTakenReferencesAreGivenUpOnce)
{
    Watched adopted;
    { auto owned = zub_base::adopt_object(adopted.object); }
    EXPECT_TRUE(adopted.gone()) << "the adopted reference went with its owner";

    Watched shared;
    {
        auto taken = zub_base::GObjectRef<GObject>::ref(shared.object);
        EXPECT_EQ(taken.get(), shared.object);
    }
    ASSERT_FALSE(shared.gone()) << "the caller's own reference stays";
    g_object_unref(shared.object);
    EXPECT_TRUE(shared.gone());
}

TEST(GObjectRef, MovesResetsAndReleases)
{
    Watched first, second, kept;
    auto a = zub_base::adopt_object(first.object);
    auto b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_FALSE(first.gone()) << "moved, not given up";
    b = zub_base::adopt_object(second.object);
    EXPECT_TRUE(first.gone()) << "replaced by assignment";
    b.reset();
    EXPECT_TRUE(second.gone());

    auto c = zub_base::adopt_object(kept.object);
    GObject* raw = c.release();
    EXPECT_FALSE(c);
    EXPECT_FALSE(kept.gone()) << "released to the caller";
    g_object_unref(raw);
    EXPECT_TRUE(kept.gone());
    zub_base::GObjectRef<GObject> none = zub_base::GObjectRef<GObject>::ref(nullptr);
    EXPECT_FALSE(none);
}

} // namespace
