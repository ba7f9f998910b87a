// The capability probes of the input pieces: one capability query each,
// those with a composed form folding an unsupported answer into emulated.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <functional>

#include <zub_pieces/colorpicker/colorpicker.hpp>
#include <zub_pieces/combobox/combobox.hpp>
#include <zub_pieces/inputs/probes.hpp>
#include <zub_pieces/pager/pager.hpp>
#include <zub_pieces/pullrefresh/pullrefresh.hpp>

using namespace pieces_support;
using zub_spec::Cap;
using zub_spec::Support;

namespace {
class Probes : public PiecesTest {};
} // namespace

TEST_F(Probes, EachAsksItsCapabilityAndFoldsWhereItHasAComposedForm)
{
    struct Case {
        const char* name;
        Cap cap;
        std::function<Support()> probe;
        bool folds;
    };
    const std::vector<Case> cases = {
        { "searchfield", Cap::SearchField, zub_pieces::searchfield::support, false },
        { "combobox", Cap::ComboBox, zub_pieces::combobox::support, false },
        { "stepper", Cap::Stepper, zub_pieces::stepper::support, true },
        { "datetime", Cap::DateTimePicker, zub_pieces::datetime::support, true },
        { "colorpicker", Cap::ColorPicker, zub_pieces::colorpicker::support, true },
        { "pullrefresh", Cap::PullRefresh, zub_pieces::pullrefresh::support, true },
        { "pager", Cap::Pager, zub_pieces::pager::support, false },
        { "pull gesture", Cap::PullRefreshGesture, zub_pieces::pullrefresh::gesture_support, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Support answer : { Support::Native, Support::Emulated, Support::Unsupported }) {
            // Every other capability answers the opposite, so a probe asking the wrong one shows.
            for (std::uint8_t other = 0; other < 8; ++other)
                kit->set_capability(static_cast<Cap>(other), answer == Support::Native ? Support::Unsupported : Support::Native);
            kit->set_capability(c.cap, answer);
            Support expected = c.folds && answer == Support::Unsupported ? Support::Emulated : answer;
            EXPECT_EQ(c.probe(), expected) << static_cast<int>(answer);
        }
    }
}

TEST(ProbesDeathTest, AProbeWithoutATreeStops)
{
    EXPECT_DEATH(zub_pieces::stepper::support(), "no tree installed on this thread");
}
