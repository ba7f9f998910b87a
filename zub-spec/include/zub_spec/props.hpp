#pragma once

// Property records (how a native node is created) and patch records (how it
// changes) of the built-in kinds and a few framework controls. Both travel
// type-erased; the toolkit recovers the typed record with `props_of` and
// ignores a record of another type.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include <zub_geometry/color.hpp>
#include <zub_spec/display_list.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/text_run.hpp>

namespace zub_spec::props {

using zub_geometry::Color;

#define ZUB_PROPS_EQ(T) friend bool operator==(const T&, const T&) = default

// A selection as two character offsets (Unicode scalar values), in either
// order: a selection made backwards has start after end.
struct TextSelection {
    std::size_t start = 0;
    std::size_t end = 0;

    // Both offsets limited to the text's character count, ascending.
    TextSelection clamped(std::string_view text) const;
    // The clamped selection as UTF-8 byte offsets, ascending.
    TextSelection bytes(std::string_view text) const;
    // The clamped selection as UTF-16 code-unit offsets, ascending.
    TextSelection utf16(std::string_view text) const;
    ZUB_PROPS_EQ(TextSelection);
};

struct ButtonStyleSpec {
    enum class Kind : std::uint8_t { Automatic, Bordered, Prominent, Tinted, Compact, Borderless };
    Kind kind = Kind::Automatic;
    Color tint {}; // read for Tinted only

    static ButtonStyleSpec tinted(Color c) { return { Kind::Tinted, c }; }
    // Black or white, whichever contrasts more with the tint (a tie gives black).
    static Color on_tint(Color tint);

    friend bool operator==(const ButtonStyleSpec& a, const ButtonStyleSpec& b)
    {
        return a.kind == b.kind && (a.kind != Kind::Tinted || a.tint == b.tint);
    }
};

// Where a button's image sits relative to its title.
enum class ImagePlacement : std::uint8_t { Leading, Trailing, Above, Below, ImageOnly };

struct ButtonContent {
    std::string title {};
    std::optional<Icon> image {};
    ImagePlacement placement = ImagePlacement::Leading;
    ZUB_PROPS_EQ(ButtonContent);
};

// How a navigation node presents its pages.
enum class NavPresentation : std::uint8_t { Split, Stack, Tabs, Menu };

// The column of a navigation split a page was realised for.
enum class Pane : std::uint8_t { Sidebar, ContentList, Content };

enum class SplitAxis : std::uint8_t { SideBySide, Stacked };

// ---- Container

struct Surface {
    std::optional<Color> background {};
    double corner_radius = 0;
    bool clip = false;
    ZUB_PROPS_EQ(Surface);
};

struct ContainerProps {
    std::optional<Color> background {};
    double corner_radius = 0;
    bool clip = false;
    // 0: drawn as a section card with the corner radius. Any other value
    // (255, the empty one, included): a plain surface, applied when a colour,
    // a radius above 0 or the clip flag asks for one.
    std::uint8_t surface_style = 255;
    ZUB_PROPS_EQ(ContainerProps);
};

struct ContainerPatch {
    Surface surface {};
    ZUB_PROPS_EQ(ContainerPatch);
};

// ---- Label

enum class LabelAlignment : std::uint8_t { Natural, Center, Right };

struct LabelProps {
    std::string text {};
    std::vector<TextRun> runs {}; // not empty: shows the styled text, links clickable
    std::optional<Color> color {};
    TextFont font {};
    bool secondary = false; // without a colour, the secondary label colour
    // Absent: one line, cut at the tail. 0: any number of lines. n: at most n wrapped lines.
    std::optional<std::uint32_t> max_lines {};
    LabelAlignment alignment = LabelAlignment::Natural;
    ZUB_PROPS_EQ(LabelProps);
};

struct LabelPatch {
    struct Text { std::string text; ZUB_PROPS_EQ(Text); };
    struct TextColor { std::optional<Color> color; ZUB_PROPS_EQ(TextColor); }; // absent: the default label colour
    struct Font { TextFont font; ZUB_PROPS_EQ(Font); };
    struct Runs { std::string text; std::vector<TextRun> runs; ZUB_PROPS_EQ(Runs); };
    std::variant<Text, TextColor, Font, Runs> value;
    ZUB_PROPS_EQ(LabelPatch);
};

// ---- Button

struct ButtonProps {
    ButtonStyleSpec style {};
    std::string title {};
    std::optional<Icon> image {};
    ImagePlacement placement = ImagePlacement::Leading;
    bool enabled = true;
    bool selected = false; // an on/off button showing its state
    ZUB_PROPS_EQ(ButtonProps);
};

struct ButtonPatch {
    struct Title { std::string title; ZUB_PROPS_EQ(Title); }; // keeps image and style
    struct Content { ButtonContent content; ZUB_PROPS_EQ(Content); };
    struct Enabled { bool enabled; ZUB_PROPS_EQ(Enabled); };
    struct Selected { bool selected; ZUB_PROPS_EQ(Selected); };
    struct Style { ButtonStyleSpec style; ZUB_PROPS_EQ(Style); };
    std::variant<Title, Content, Enabled, Selected, Style> value;
    ZUB_PROPS_EQ(ButtonPatch);
};

// ---- Toggle and slider

struct ToggleProps {
    bool on = false;
    bool enabled = true;
    ZUB_PROPS_EQ(ToggleProps);
};

struct TogglePatch {
    struct On { bool on; ZUB_PROPS_EQ(On); }; // applied only when it differs
    struct Enabled { bool enabled; ZUB_PROPS_EQ(Enabled); };
    std::variant<On, Enabled> value;
    ZUB_PROPS_EQ(TogglePatch);
};

struct SliderProps {
    double value = 0;
    double min = 0;
    double max = 1;
    std::optional<double> step {};
    bool enabled = true;
    ZUB_PROPS_EQ(SliderProps);
};

struct SliderPatch {
    struct Value { double value; ZUB_PROPS_EQ(Value); };
    struct Enabled { bool enabled; ZUB_PROPS_EQ(Enabled); };
    std::variant<Value, Enabled> value;

    // A Value patch moves the slider only when it differs from what the
    // slider shows by more than this, so its own reports do not jitter it.
    static constexpr double VALUE_TOLERANCE = 0.001;
    static bool moves(double shown, double patched) { return std::abs(shown - patched) > VALUE_TOLERANCE; }
    ZUB_PROPS_EQ(SliderPatch);
};

// ---- Text field and text area

struct TextFieldProps {
    std::string text {};
    std::string placeholder {};
    bool enabled = true;
    ZUB_PROPS_EQ(TextFieldProps);
};

struct TextFieldPatch {
    struct Text {
        std::string text;
        bool echo; // the field's own report coming back: nothing to write
        ZUB_PROPS_EQ(Text);
    };
    struct Placeholder { std::string text; ZUB_PROPS_EQ(Placeholder); };
    struct Enabled { bool enabled; ZUB_PROPS_EQ(Enabled); };
    struct Selection { TextSelection selection; ZUB_PROPS_EQ(Selection); }; // only while editing
    std::variant<Text, Placeholder, Enabled, Selection> value;

    // Whether a Text patch replaces the field's content: not for an echo, and
    // not when the content is already equal (which would reset the caret).
    static bool replaces(const Text& patch, std::string_view current) { return !patch.echo && patch.text != current; }
    ZUB_PROPS_EQ(TextFieldPatch);
};

struct TextAreaProps {
    std::string text {};
    std::string placeholder {};
    std::uint32_t min_lines = 0;
    std::uint32_t max_lines = 0; // 0: no maximum
    bool editable = true;
    bool selectable = true;
    bool spell_check = false;
    bool submit_on_return = false;
    ZUB_PROPS_EQ(TextAreaProps);
};

struct TextAreaPatch {
    struct Text { std::string text; ZUB_PROPS_EQ(Text); };
    struct Editable { bool editable; ZUB_PROPS_EQ(Editable); };
    struct Selectable { bool selectable; ZUB_PROPS_EQ(Selectable); };
    struct SpellCheck { bool spell_check; ZUB_PROPS_EQ(SpellCheck); };
    std::variant<Text, Editable, Selectable, SpellCheck> value;
    ZUB_PROPS_EQ(TextAreaPatch);
};

// ---- Picker

enum class PickerPresentation : std::uint8_t { PopUp, Segmented, Radio };

struct PickerProps {
    std::vector<std::uint64_t> option_ids {}; // reported back as Selected tags
    std::vector<std::string> titles {};
    std::size_t selected = 0;
    PickerPresentation presentation = PickerPresentation::PopUp;
    bool enabled = true;
    std::vector<std::size_t> separators {}; // indexes a separator precedes (pop-up only)
    ZUB_PROPS_EQ(PickerProps);
};

struct PickerPatch {
    struct Selected { std::size_t index; ZUB_PROPS_EQ(Selected); };
    struct Options { std::vector<std::uint64_t> ids; std::vector<std::string> titles; ZUB_PROPS_EQ(Options); };
    struct Enabled { bool enabled; ZUB_PROPS_EQ(Enabled); };
    std::variant<Selected, Options, Enabled> value;
    ZUB_PROPS_EQ(PickerPatch);
};

// ---- Divider, scroll, image, progress, canvas

struct DividerProps {
    bool vertical = false; // a vertical line, laid out turned by a quarter
    ZUB_PROPS_EQ(DividerProps);
};

struct ScrollProps {
    bool horizontal = false;
    ZUB_PROPS_EQ(ScrollProps);
};

enum class ImageMode : std::uint8_t { Fit, Fill, Stretch };

struct ImageProps {
    ImageSource source {};
    std::optional<Color> tint {};
    bool template_image = false; // drawn as a template when set or when tinted
    ImageMode mode = ImageMode::Fit;
    ZUB_PROPS_EQ(ImageProps);
};

struct ImagePatch {
    struct Source { ImageSource source; ZUB_PROPS_EQ(Source); };
    struct Tint { std::optional<Color> tint; ZUB_PROPS_EQ(Tint); };
    std::variant<Source, Tint> value;
    ZUB_PROPS_EQ(ImagePatch);
};

struct ProgressProps {
    std::optional<double> value {}; // absent: indeterminate
    bool animating = true;
    bool large = false;
    ZUB_PROPS_EQ(ProgressProps);
};

struct ProgressPatch {
    struct Indeterminate { ZUB_PROPS_EQ(Indeterminate); };
    struct Value { double value; ZUB_PROPS_EQ(Value); };
    struct Animating { bool animating; ZUB_PROPS_EQ(Animating); }; // the spinner form
    std::variant<Indeterminate, Value, Animating> value;

    static constexpr double VALUE_TOLERANCE = 0.0001;
    static bool moves(double shown, double patched) { return std::abs(shown - patched) > VALUE_TOLERANCE; }
    ZUB_PROPS_EQ(ProgressPatch);
};

struct CanvasProps {
    DisplayList ops {}; // empty at creation
    friend bool operator==(const CanvasProps& a, const CanvasProps& b) { return a.ops == b.ops; }
};

// ---- Navigation

struct DocumentTabsConfig {
    std::string new_tab_label {};
    std::string close_label {};
    bool can_request_new = true;
    ZUB_PROPS_EQ(DocumentTabsConfig);
};

struct DocumentTabsPatch {
    bool native_tabs = false;
    ZUB_PROPS_EQ(DocumentTabsPatch);
};

// Where a page's search field shows: in the window's toolbar, or hosted by
// the navigation node itself. Automatic leaves the choice to the toolkit's
// answers; a described field always carries Toolbar or Node.
enum class SearchPlacement : std::uint8_t { Automatic = 0, Toolbar = 1, Node = 2 };

// A search field: the standalone control reads the text and placeholder; a
// navigation node that hosts one reads all of it.
struct SearchProps {
    std::string text {};
    std::string placeholder {};
    std::vector<std::string> scopes {}; // scope titles, in order; may be empty
    std::vector<std::string> suggestions {};
    std::size_t scope = 0; // the selected scope
    // Copied from the page's description; no toolkit operation reads them.
    bool first_flag = false;
    bool second_flag = false;
    SearchPlacement placement = SearchPlacement::Automatic;
    ZUB_PROPS_EQ(SearchProps);
};

struct SearchPatch {
    struct Focus { ZUB_PROPS_EQ(Focus); }; // keyboard focus to the field
    struct Text { std::string text; ZUB_PROPS_EQ(Text); };
    struct Scope { std::size_t index; ZUB_PROPS_EQ(Scope); };
    struct Suggestions { std::vector<std::string> suggestions; ZUB_PROPS_EQ(Suggestions); };
    std::variant<Focus, Text, Scope, Suggestions> value;

    // Keeps a stored description in step; Focus changes nothing.
    void apply_to(SearchProps& props) const;
    ZUB_PROPS_EQ(SearchPatch);
};

struct NavProps {
    std::string title {};
    NavPresentation presentation = NavPresentation::Stack;
    std::optional<double> content_list_width {}; // absent: no content-list column
    bool content_list_shown = false;
    std::optional<DocumentTabsConfig> document {}; // present in document mode
    std::optional<SearchProps> search {};
    bool automatic = false; // the presentation follows the window, none was asked for
    bool sidebar_toggle = false;
    ZUB_PROPS_EQ(NavProps);
};

struct NavPatch {
    // `immersive`: the page asks for an immersive presentation.
    struct Push { std::string title; bool immersive = false; ZUB_PROPS_EQ(Push); };
    struct Pop { ZUB_PROPS_EQ(Pop); };
    struct SetTitle { std::string title; ZUB_PROPS_EQ(SetTitle); };
    struct HostVote { bool vote; ZUB_PROPS_EQ(HostVote); };
    struct Present { NavPresentation presentation; ZUB_PROPS_EQ(Present); };
    struct Select { std::uint64_t index; ZUB_PROPS_EQ(Select); };
    struct Reorder { std::vector<std::size_t> order; ZUB_PROPS_EQ(Reorder); };
    struct ShowContentList { bool shown; ZUB_PROPS_EQ(ShowContentList); };
    // A composed content list's detail level pushed (true) or withdrawn.
    struct Pushed { bool pushed; ZUB_PROPS_EQ(Pushed); };
    std::variant<Push, Pop, SetTitle, HostVote, Present, Select, Reorder, ShowContentList, Pushed> value;
    ZUB_PROPS_EQ(NavPatch);
};

struct NavPageProps {
    std::string title {};
    Pane pane = Pane::Content;
    ZUB_PROPS_EQ(NavPageProps);
};

// The rows of a sidebar menu, one entry per item in every list.
struct NavMenuProps {
    std::optional<std::uint64_t> selected {};
    std::vector<std::string> labels {};
    std::vector<std::optional<std::string>> icons {}; // icon name or file path
    std::vector<std::optional<std::string>> badges {};
    std::vector<std::optional<std::string>> accessories {};
    std::vector<std::optional<Color>> accessory_tints {};
    std::vector<std::optional<Color>> icon_tints {};
    std::vector<std::optional<std::string>> sections {}; // a section's title begins at the item
    std::vector<std::vector<MenuItem>> menus {};
    std::vector<bool> movable {};
    std::vector<bool> sorted {};
    bool regroup = false;
    ZUB_PROPS_EQ(NavMenuProps);
};

struct ItemProgress {
    std::uint64_t item = 0;
    enum class Kind : std::uint8_t { Indeterminate, Fraction, None };
    Kind kind = Kind::None;
    double value = 0;
    ZUB_PROPS_EQ(ItemProgress);
};

struct NavMenuPatch {
    struct Items {
        NavMenuProps items; // `regroup` is not read
        std::optional<std::vector<std::size_t>> reload; // only these rows, when given
        ZUB_PROPS_EQ(Items);
    };
    struct Progress { std::vector<ItemProgress> items; ZUB_PROPS_EQ(Progress); };
    struct Select { std::optional<std::uint64_t> index; ZUB_PROPS_EQ(Select); };
    std::variant<Items, Progress, Select> value;
    ZUB_PROPS_EQ(NavMenuPatch);
};

// ---- Lists and trees

struct ListProps {
    std::optional<double> row_height {}; // absent: measured rows
    bool activate_on_double_click = false;
    bool selectable = true;
    bool multiple = false;
    bool reorderable = false;
    bool section_headers = false;
    std::uint8_t separators = 0; // 1 draws horizontal grid lines
    ZUB_PROPS_EQ(ListProps);
};

struct RowDelta {
    struct Insert { std::size_t index; ZUB_PROPS_EQ(Insert); };
    struct Remove { std::size_t index; ZUB_PROPS_EQ(Remove); };
    struct Move { std::size_t from; std::size_t to; ZUB_PROPS_EQ(Move); };
    std::variant<Insert, Remove, Move> value;
    ZUB_PROPS_EQ(RowDelta);
};

struct ListPatch {
    struct Reload { ZUB_PROPS_EQ(Reload); }; // keeps the selection by row key
    struct Splice { std::vector<RowDelta> deltas; ZUB_PROPS_EQ(Splice); };
    struct RowResized { std::size_t row; double height; ZUB_PROPS_EQ(RowResized); };
    struct ScrollToEnd { ZUB_PROPS_EQ(ScrollToEnd); };
    struct ScrollToRow { std::size_t row; ZUB_PROPS_EQ(ScrollToRow); };
    struct Select { std::vector<std::size_t> rows; ZUB_PROPS_EQ(Select); }; // empty deselects all
    std::variant<Reload, Splice, RowResized, ScrollToEnd, ScrollToRow, Select> value;
    ZUB_PROPS_EQ(ListPatch);
};

struct TreeProps {
    std::optional<double> row_height {};
    std::optional<double> indentation {};
    bool sidebar = false;
    bool selectable = true;
    bool multiple = false;
    bool reorderable = false;
    ZUB_PROPS_EQ(TreeProps);
};

struct TreePatch {
    struct Reload { ZUB_PROPS_EQ(Reload); };
    struct SetExpanded { std::uint64_t token; bool expanded; ZUB_PROPS_EQ(SetExpanded); };
    struct Select { std::vector<std::uint64_t> tokens; ZUB_PROPS_EQ(Select); }; // sends no TreeSelected
    struct Reveal { std::uint64_t token; ZUB_PROPS_EQ(Reveal); };
    std::variant<Reload, SetExpanded, Select, Reveal> value;
    ZUB_PROPS_EQ(TreePatch);
};

struct ListItemProps {
    std::string title {};
    std::string subtitle {};
    std::string detail {};
    std::optional<Icon> image {};
    std::optional<Color> tint {};
    bool selected = false; // shows a checkmark
    ZUB_PROPS_EQ(ListItemProps);
};

struct ListItemPatch {
    struct Title { std::string text; ZUB_PROPS_EQ(Title); };
    struct Subtitle { std::string text; ZUB_PROPS_EQ(Subtitle); };
    struct Detail { std::string text; ZUB_PROPS_EQ(Detail); };
    struct Image { std::optional<Icon> image; ZUB_PROPS_EQ(Image); };
    struct Tint { std::optional<Color> tint; ZUB_PROPS_EQ(Tint); };
    struct Selected { bool selected; ZUB_PROPS_EQ(Selected); };
    std::variant<Title, Subtitle, Detail, Image, Tint, Selected> value;

    // The backend keeps the record per row and re-dresses the row from it.
    void apply_to(ListItemProps& props) const;
    ZUB_PROPS_EQ(ListItemPatch);
};

// ---- Covers, inspectors, splits

struct CoverProps {
    bool sheet = false;
    bool half = false; // a half-height sheet; implies `sheet`
    bool large = false;
    ZUB_PROPS_EQ(CoverProps);
};

struct CoverPatch {
    struct Present { std::optional<Color> background; ZUB_PROPS_EQ(Present); };
    struct DismissDisabled { bool disabled; ZUB_PROPS_EQ(DismissDisabled); };
    struct Dismiss { ZUB_PROPS_EQ(Dismiss); }; // animated; the toolkit then reports CoverDismissed
    std::variant<Present, DismissDisabled, Dismiss> value;
    ZUB_PROPS_EQ(CoverPatch);
};

struct InspectorProps {
    double width = 280; // the inspector column's width, points
    bool shown = false;
    bool leading_edge = false; // the column sits before the content
    ZUB_PROPS_EQ(InspectorProps);
};

struct InspectorPatch {
    bool shown = false;
    ZUB_PROPS_EQ(InspectorPatch);
};

struct InspectorPaneProps {
    bool inspector = true; // false: the main pane
    ZUB_PROPS_EQ(InspectorPaneProps);
};

struct SplitProps {
    double fraction = 0.5; // the first pane's share, 0 … 1
    double minimum = 80; // the smallest pane size, points
    SplitAxis axis = SplitAxis::SideBySide;

    // What a split node realised with a record of another type uses.
    static SplitProps fallback() { return {}; }
    double clamped_fraction() const;
    ZUB_PROPS_EQ(SplitProps);
};

struct SplitPatch {
    struct Axis { SplitAxis axis; ZUB_PROPS_EQ(Axis); };
    struct Fraction { double fraction; ZUB_PROPS_EQ(Fraction); };
    std::variant<Axis, Fraction> value;
    ZUB_PROPS_EQ(SplitPatch);
};

struct SplitPaneProps {
    bool second = false;
    ZUB_PROPS_EQ(SplitPaneProps);
};

// Pull to refresh on a scroll view.
struct RefreshPatch {
    bool refreshing = false;
    ZUB_PROPS_EQ(RefreshPatch);
};

#undef ZUB_PROPS_EQ

// The record types of each built-in kind; null where the kind has none.
// A backend ignores a record whose type is not the expected one.
const std::type_info* props_type(Builtin kind);
const std::type_info* patch_type(Builtin kind);

} // namespace zub_spec::props
