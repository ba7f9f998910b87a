#include <zub_pieces/leaves/link.hpp>

#include <zub_core/nav/navigate.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_spec/caps.hpp>

namespace zub_pieces::leaves {

namespace props = zub_spec::props;

void open_link(std::string_view target)
{
    if (!target.empty() && target.front() == '#') {
        zub_core::nav::navigate(target.substr(1));
        return;
    }
    zub_core::tree::open_url(target);
}

RNode Link::build(BuildCx& cx) &&
{
    if (zub_core::tree::capability(zub_spec::Cap::TextLinks) != zub_spec::Support::Native) {
        // The toolkit cannot show links in text: a tappable label in the link
        // colour that describes itself as a button.
        if (!m_label.m_color)
            m_label.m_color = canvas::Reactive<Color>(LINK_COLOR);
        RNode node = std::move(m_label).build(cx);
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
            tree.enable_gesture(node, zub_spec::GestureKind::Tap);
            zub_spec::A11yProps a11y;
            a11y.role = zub_spec::Role::of(zub_spec::Role::Kind::Button);
            tree.set_a11y(node, a11y);
        });
        cx.on(node, [target = m_target](const zub_spec::Event& event) {
            if (const auto* tap = event.get_if<zub_spec::events::Tap>(); tap && tap->button == 1)
                open_link(target);
        });
        return node;
    }

    sources::TextSource text = m_label.m_text;
    std::optional<Color> color;
    if (m_label.m_color)
        color = m_label.m_color->get_untracked();
    std::string initial = text.initial();

    zub_spec::TextRun run;
    run.color = color;
    run.font = m_label.text_font();
    run.font.monospaced_digits = false;
    run.font.monospaced = false;
    run.link = m_target;
    run.start = 0;
    run.end = initial.size();

    m_label.m_runs = { run };
    m_label.m_text = sources::TextSource::fixed(std::move(initial));
    m_label.m_color.reset();
    if (color)
        m_label.m_color = canvas::Reactive<Color>(*color);
    RNode node = std::move(m_label).build(cx);

    std::move(text).bind_to(
        node,
        [run](std::string next) -> std::any {
            zub_spec::TextRun whole = run;
            whole.end = next.size();
            return props::LabelPatch { props::LabelPatch::Runs { std::move(next), { std::move(whole) } } };
        },
        true);
    cx.on(node, [target = m_target](const zub_spec::Event& event) {
        if (const auto* tap = event.get_if<zub_spec::events::Tap>(); tap && tap->button == 1)
            open_link(target);
    });
    return node;
}

} // namespace zub_pieces::leaves
