#pragma once

// A text that opens its target when activated: an address, or, for a
// target beginning with "#", a route inside the application. Where the
// toolkit shows links in label text itself the link is a label whose whole
// text is one linked run; elsewhere a tappable label in the link colour.

#include <string>
#include <string_view>
#include <utility>

#include <zub_pieces/leaves/label.hpp>

namespace zub_pieces::leaves {

// The colour of a composed link whose label has none.
inline constexpr Color LINK_COLOR { 0.0, 0.478, 1.0, 1.0 };

// "#route" navigates to "route"; anything else is opened as an address.
void open_link(std::string_view target);

class Link {
public:
    Link(Label label, std::string target) : m_label(std::move(label)), m_target(std::move(target)) {}

    Link color(Color color) &&
    {
        m_label = std::move(m_label).color(color);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    Label m_label;
    std::string m_target;
};

template <class T>
Link link(T&& text, std::string target)
{
    return Link(label(std::forward<T>(text)), std::move(target));
}

} // namespace zub_pieces::leaves
