#include <zub_pieces/image/image.hpp>

#include <memory>

#include <zub_core/layout/modifiers.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::image {

namespace props = zub_spec::props;

namespace {

// The source as the bindings compare it.
struct Compared {
    ImageSource source;
    friend bool operator==(const Compared& a, const Compared& b) { return same_source(a.source, b.source); }
};

void patch_image(RNode node, props::ImagePatch patch, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
}

void bind_source(RNode node, ImageSource seed, canvas::Reactive<ImageSource>::Callback read)
{
    zub_reactive::bind_seeded(
        Compared { std::move(seed) }, [read = std::move(read)] { return Compared { read() }; },
        [node](Compared next) { patch_image(node, { props::ImagePatch::Source { std::move(next.source) } }, true); });
}

} // namespace

bool same_source(const ImageSource& a, const ImageSource& b)
{
    if (a.value.index() != b.value.index())
        return false;
    if (const auto* named = std::get_if<ImageSource::Named>(&a.value))
        return named->name == std::get<ImageSource::Named>(b.value).name;
    if (const auto* bytes = std::get_if<ImageSource::Encoded>(&a.value))
        return bytes->bytes == std::get<ImageSource::Encoded>(b.value).bytes;
    return std::get<ImageSource::Decoded>(a.value).bitmap == std::get<ImageSource::Decoded>(b.value).bitmap;
}

RNode Image::build(BuildCx& cx) &&
{
    ImageSource source = m_source.get_untracked();
    props::ImageProps record { source, m_tint, m_template, m_fit };
    RNode node = m_keep_aspect
        ? cx.native("zub.image", record, std::make_shared<zub_core::layout::AspectRatioLayout>(*m_keep_aspect),
                    zub_core::build::Flex {}, false)
        : cx.leaf("zub.image", record, zub_core::build::Flex {});
    if (m_source.is_dynamic())
        bind_source(node, std::move(source), m_source.callback());
    return node;
}

std::string vector_resource(const zub_spec::resource::VectorName& name, VectorWeight weight)
{
    switch (weight) {
    case VectorWeight::Light: return name.text() + "__light";
    case VectorWeight::Bold: return name.text() + "__bold";
    case VectorWeight::Regular: break;
    }
    return name.text();
}

RNode Vector::build(BuildCx& cx) &&
{
    ImageSource source = ImageSource::named(vector_resource(m_name.get_untracked(), m_weight));
    std::optional<Color> tint;
    if (m_tint)
        tint = m_tint->get_untracked();
    RNode node = cx.leaf("zub.image", props::ImageProps { source, tint, m_template, props::ImageMode::Fit },
                         zub_core::build::Flex {});
    if (m_name.is_dynamic()) {
        bind_source(node, std::move(source), [name = m_name.callback(), weight = m_weight] {
            return ImageSource::named(vector_resource(name(), weight));
        });
    }
    if (m_tint && m_tint->is_dynamic()) {
        zub_reactive::bind_seeded(*tint, [f = m_tint->callback()] { return f(); },
                                  [node](Color next) { patch_image(node, { props::ImagePatch::Tint { next } }, false); });
    }
    return node;
}

} // namespace zub_pieces::image
