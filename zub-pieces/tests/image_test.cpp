// Images and vector images: their records, their layout, and when a
// computed source or tint is sent again.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <zub_core/layout/engine.hpp>
#include <zub_core/layout/modifiers.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::image;
namespace props = zub_spec::props;
using zub_spec::resource::VectorName;

namespace {
using Images = PiecesTest;
}

TEST_F(Images, VectorsShowTheResourceOfTheirWeight)
{
    struct Case {
        VectorWeight weight;
        const char* resource;
    };
    for (Case c : { Case { VectorWeight::Light, "star__light" }, Case { VectorWeight::Regular, "star" },
                    Case { VectorWeight::Bold, "star__bold" } }) {
        RNode node = build(vector(VectorName("star"), c.weight).tint(zub_geometry::Color::rgb(1, 0, 0)));
        const auto& p = props_of<props::ImageProps>(node);
        EXPECT_EQ(p.source, ImageSource::named(c.resource));
        EXPECT_EQ(p.tint, zub_geometry::Color::rgb(1, 0, 0));
        EXPECT_EQ(p.mode, ImageFit::Fit);
    }
    settle();
    for (const auto& v : kit->views())
        EXPECT_TRUE(zub_spec::testing::MockToolkit::view(v).patches.empty()) << "a fixed tint sends nothing";
}

TEST_F(Images, ComputedVectorNamesAndTints)
{
    auto name = scope.enter([] { return zub_reactive::Signal<VectorName>::create(VectorName("lock")); });
    auto tint = scope.enter([] { return zub_reactive::Signal<zub_geometry::Color>::create(zub_geometry::Color::black()); });
    RNode node = build(vector(name, VectorWeight::Bold).tint(tint));
    settle();
    EXPECT_TRUE(view(node).patches.empty()) << "seeded: nothing until a change";
    name.set(VectorName("globe"));
    tint.set(zub_geometry::Color::white());
    settle();
    EXPECT_EQ(patches<props::ImagePatch>(node),
              (std::vector { props::ImagePatch { props::ImagePatch::Source { ImageSource::named("globe__bold") } },
                             props::ImagePatch { props::ImagePatch::Tint { zub_geometry::Color::white() } } }));
}

TEST_F(Images, EncodedSourcesCompareByTheirBuffer)
{
    zub_spec::Bytes bytes { 1, 2, 3 };
    ImageSource first = ImageSource::bytes(bytes);
    auto source = scope.enter([&] { return zub_reactive::Signal<ImageSource>::create(first); });
    RNode node = build(image(source).fit(ImageFit::Fill));
    settle();
    EXPECT_EQ(props_of<props::ImageProps>(node).mode, ImageFit::Fill);
    source.set(first);
    settle();
    EXPECT_TRUE(view(node).patches.empty()) << "the same shared bytes again";
    source.set(ImageSource::bytes(bytes));
    settle();
    EXPECT_EQ(patches<props::ImagePatch>(node).size(), 1u) << "equal bytes in a new buffer are a new image";
    EXPECT_TRUE(same_source(ImageSource::named("a"), ImageSource::named("a")));
    EXPECT_FALSE(same_source(ImageSource::named("a"), ImageSource::decoded(1)));
    EXPECT_TRUE(same_source(ImageSource::decoded(4), ImageSource::decoded(4)));
}

TEST_F(Images, KeepAspectLaysTheImageOutAtItsRatio)
{
    RNode node = build(image(zub_spec::resource::ImageName("photo")).keep_aspect(2));
    RNode plain = build(image(zub_spec::Bytes { 9 }));
    EXPECT_EQ(props_of<props::ImageProps>(node).source, ImageSource::named("photo"));
    zub_geometry::Size size = zub_core::tree::with_tree([&](TreeOps& t) {
        return zub_core::layout::measure_node(static_cast<Tree&>(t), node, zub_spec::Proposal { 100, std::nullopt });
    });
    EXPECT_EQ(size, (zub_geometry::Size { 100, 50 }));
    auto layout = zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(plain)->layout; });
    EXPECT_EQ(dynamic_cast<const zub_core::layout::AspectRatioLayout*>(layout.get()), nullptr);
}

TEST_F(Images, ABitmapStaysShownAfterItsOwnerDropsIt)
{
    kit->set_answer_at_once(true);
    std::optional<zub_core::image::Bitmap> bitmap;
    // A one-pixel PNG header is enough for the recording toolkit's decoder.
    zub_spec::Bytes png { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0 };
    zub_core::image::start_decode(std::make_shared<const zub_spec::Bytes>(png),
                                  { {}, [&](std::variant<zub_core::image::Made, zub_spec::ImageError> r) {
                                       if (auto* made = std::get_if<zub_core::image::Made>(&r))
                                           bitmap.emplace(made->id, made->info);
                                   } });
    kit->deliver_pending();
    ASSERT_TRUE(bitmap.has_value());
    zub_spec::BitmapId id = bitmap->id();
    RNode node = build(image(*bitmap));
    bitmap.reset();
    settle();
    EXPECT_TRUE(kit->bitmap_held(id)) << "the source keeps its own reference";
    EXPECT_EQ(props_of<props::ImageProps>(node).source, ImageSource::decoded(id));
    scope.dispose();
    settle();
    EXPECT_FALSE(kit->bitmap_held(id)) << "and lets it go with the piece";
}
