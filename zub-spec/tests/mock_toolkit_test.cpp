#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/sidetable.hpp>
#include <zub_spec/testing/mock_platform.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

using namespace zub_spec;
using namespace zub_spec::testing;
namespace ev = zub_spec::events;

namespace {

struct SinkLog {
    std::vector<std::pair<NodeId, Event>> events;
    EventSink sink() { return [this](NodeId n, Event e) { events.emplace_back(n, std::move(e)); }; }
};

Bytes png_header(std::uint32_t w, std::uint32_t h)
{
    Bytes b = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    for (std::uint32_t v : { w, h }) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return b;
}

} // namespace

TEST(MockToolkit, RealizesAttachesPatchesAndReleases)
{
    MockToolkit tk;
    NodeId root_id = NodeId::from_parts(1, 0);
    NodeId label_id = NodeId::from_parts(1, 1);
    Handle root = tk.realize("zub.container", props::ContainerProps {}, root_id);
    Handle label = tk.realize("zub.label", props::LabelProps { .text = "Hello" }, label_id);
    tk.insert(root, label, 0);
    tk.update(label, "zub.label", props::LabelPatch { props::LabelPatch::Text { "Bye" } }, nullptr);
    tk.update(label, "zub.label", props::ButtonPatch { props::ButtonPatch::Title { "wrong" } }, nullptr);

    auto& lv = MockToolkit::view(label);
    EXPECT_EQ(lv.kind, "zub.label");
    EXPECT_EQ(lv.node, label_id);
    EXPECT_EQ(lv.props_as<props::LabelProps>()->text, "Hello");
    ASSERT_EQ(lv.patches_as<props::LabelPatch>().size(), 1u);
    EXPECT_EQ(lv.ignored_patches, 1u) << "a patch of the wrong type changes nothing";
    EXPECT_EQ(lv.parent, &MockToolkit::view(root));
    EXPECT_FALSE(lv.placeholder);

    tk.remove(root, label);
    EXPECT_TRUE(MockToolkit::view(root).children.empty());
    tk.release(label);
    EXPECT_TRUE(lv.released);

    std::vector<std::string> ops;
    for (const auto& c : tk.calls())
        ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<std::string> { "realize", "realize", "insert", "update", "update", "remove", "release" }));
    EXPECT_EQ(tk.calls()[1].node, label_id);
    EXPECT_EQ(tk.calls()[1].view, lv.id);
}

TEST(MockToolkit, MoveChildToEndYieldsTheNamedOrder)
{
    MockToolkit tk;
    Handle parent = tk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 0));
    std::vector<Handle> kids;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        kids.push_back(tk.realize("zub.divider", props::DividerProps {}, NodeId::from_parts(1, i)));
        tk.insert(parent, kids.back(), 99);
    }
    for (std::size_t i : { 2u, 0u, 1u })
        tk.move_child(parent, kids[i], 0);
    const auto& children = MockToolkit::view(parent).children;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], kids[2]);
    EXPECT_EQ(children[1], kids[0]);
    EXPECT_EQ(children[2], kids[1]);
}

TEST(MockToolkit, UnknownKindsAndWrongPropsShowPlaceholders)
{
    MockToolkit tk;
    Handle unknown = tk.realize("zub.test.mock-unknown", std::any(), NodeId::from_parts(1, 1));
    EXPECT_TRUE(MockToolkit::view(unknown).placeholder);
    Handle wrong = tk.realize("zub.button", props::LabelProps {}, NodeId::from_parts(1, 2));
    EXPECT_TRUE(MockToolkit::view(wrong).placeholder);
    auto seen = placeholder::seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "zub.test.mock-unknown"), seen.end());
    Handle cell = tk.realize("zub.list_cell", std::any(), NodeId::from_parts(1, 3));
    EXPECT_FALSE(MockToolkit::view(cell).placeholder) << "list cells have no property record";
}

TEST(MockToolkit, RendererKindsGoThroughTheRegistry)
{
    MockToolkit tk;
    int released = 0;
    Renderer r;
    r.kind = "zub.piece.searchfield";
    r.make = [](Toolkit&, const std::any& props, NodeId) {
        Handle h = MockToolkit::make_view();
        MockToolkit::view(h).reading.text = std::any_cast<props::SearchProps>(props).text;
        return h;
    };
    r.update = [](Toolkit&, const Handle& h, const std::any& patch) {
        const auto* search = std::any_cast<props::SearchPatch>(&patch);
        if (const auto* text = search ? std::get_if<props::SearchPatch::Text>(&search->value) : nullptr)
            MockToolkit::view(h).reading.text = text->text;
    };
    r.measure = [](Toolkit&, const Handle&, Proposal p) { return zub_geometry::Size { p.width.value_or(120), 22 }; };
    r.release = [&released](Toolkit&, const Handle&) { ++released; };
    tk.renderers().register_renderer(r);

    Handle field = tk.realize("zub.piece.searchfield", props::SearchProps { "cats", "Search" }, NodeId::from_parts(1, 1));
    EXPECT_TRUE(MockToolkit::view(field).from_renderer);
    EXPECT_EQ(tk.read_native(field).text, "cats");
    tk.update(field, "zub.piece.searchfield", props::SearchPatch { props::SearchPatch::Text { "dogs" } }, nullptr);
    EXPECT_EQ(tk.read_native(field).text, "dogs");
    EXPECT_EQ(tk.measure(field, "zub.piece.searchfield", { 300, std::nullopt }), (zub_geometry::Size { 300, 22 }));
    tk.release_piece("zub.piece.searchfield", field);
    EXPECT_EQ(released, 1);
}

TEST(MockToolkit, ANavigationNodeKeepsTheSearchFieldItHosts)
{
    MockToolkit tk;
    props::NavProps described;
    described.search = props::SearchProps { "", "Find", { "All", "Mine" }, {}, 0, false, false,
                                            props::SearchPlacement::Node };
    Handle nav = tk.realize("zub.nav", described, NodeId::from_parts(1, 1));
    Handle plain = tk.realize("zub.nav", props::NavProps {}, NodeId::from_parts(2, 1));
    using P = props::SearchPatch;
    for (P patch : { P { P::Text { "ca" } }, P { P::Scope { 1 } }, P { P::Suggestions { { "cat", "cart" } } },
                     P { P::Focus {} } }) {
        tk.update(nav, "zub.nav", patch, nullptr);
        tk.update(plain, "zub.nav", patch, nullptr);
    }
    auto& v = MockToolkit::view(nav);
    ASSERT_TRUE(v.hosted_search);
    EXPECT_EQ(*v.hosted_search, (props::SearchProps { "ca", "Find", { "All", "Mine" }, { "cat", "cart" }, 1, false,
                                                      false, props::SearchPlacement::Node }));
    EXPECT_EQ(v.search_focus_requests, 1u);
    EXPECT_EQ(v.patches_as<P>().size(), 4u);
    EXPECT_EQ(v.ignored_patches, 0u);
    EXPECT_FALSE(MockToolkit::view(plain).hosted_search) << "the patches do not invent a field";
    EXPECT_EQ(MockToolkit::view(plain).patches_as<P>().size(), 4u) << "but they are recorded";

    Handle label = tk.realize("zub.label", props::LabelProps {}, NodeId::from_parts(3, 1));
    tk.update(label, "zub.label", P { P::Text { "x" } }, nullptr);
    EXPECT_EQ(MockToolkit::view(label).ignored_patches, 1u) << "only navigation nodes host a field";
}

TEST(MockToolkit, MeasurementsAndBaselinesAreConfigurable)
{
    MockToolkit tk;
    Handle label = tk.realize("zub.label", props::LabelProps { .text = "x" }, NodeId::from_parts(1, 1));
    Handle image = tk.realize("zub.image", props::ImageProps {}, NodeId::from_parts(1, 2));
    tk.set_natural_size("zub.label", { 40, 16 });
    EXPECT_EQ(tk.measure(label, "zub.label", {}), (zub_geometry::Size { 40, 16 }));
    EXPECT_EQ(tk.measure(image, "zub.image", {}), (zub_geometry::Size { 0, 0 }));
    EXPECT_EQ(tk.first_baseline(label, "zub.label", 40, 20), 16.0);
    EXPECT_FALSE(tk.first_baseline(image, "zub.image", 40, 20)) << "a kind without a baseline";
    tk.set_measure([](const MockView& v, Proposal p) {
        return zub_geometry::Size { p.width.value_or(10) / 2, v.kind == "zub.image" ? 7.0 : 3.0 };
    });
    EXPECT_EQ(tk.measure(image, "zub.image", { 50, std::nullopt }), (zub_geometry::Size { 25, 7 }));
    tk.set_capability(Cap::SearchField, Support::Unsupported);
    EXPECT_EQ(tk.capability(Cap::SearchField), Support::Unsupported);
    EXPECT_EQ(tk.capability(Cap::Cover), Support::Emulated);
    EXPECT_EQ(tk.capability(Cap::CoverSheet), Support::Native);
}

TEST(MockToolkit, EventsGoThroughTheSinkOrAreDropped)
{
    MockToolkit tk;
    tk.emit(NodeId::from_parts(1, 1), ev::Pressed {}); // no sink yet: dropped
    SinkLog log;
    tk.set_event_sink(log.sink());
    tk.emit(NodeId::from_parts(1, 1), ev::Pressed {});
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].first, NodeId::from_parts(1, 1));
    EXPECT_TRUE(log.events[0].second.is<ev::Pressed>());
}

TEST(MockToolkit, DialogsAnswerLaterAndNeedAWindow)
{
    MockToolkit tk;
    SinkLog log;
    tk.set_event_sink(log.sink());
    present::PresentSpec alert { present::Alert { "Quit?", { { "Quit", present::ButtonRole::Destructive } }, std::nullopt, 0 } };

    tk.present(1, alert);
    EXPECT_TRUE(log.events.empty()) << "never reported from inside the call";
    EXPECT_EQ(tk.deliver_pending(), 1u);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second, (Event { ev::Presented { PresentResult::cancelled(), 1 } })) << "no window";

    tk.open_window(NodeId::from_parts(1, 0), WindowOptions {}, false);
    tk.present(2, alert);
    ASSERT_NE(tk.showing(2), nullptr);
    EXPECT_EQ(tk.showing(2)->buttons_joined(), "Quit");
    EXPECT_TRUE(tk.answer(2, { PresentResult::Button { 0 } }));
    EXPECT_FALSE(tk.answer(2, PresentResult::cancelled())) << "already answered";
    tk.deliver_pending();
    EXPECT_EQ(log.events.back().second, (Event { ev::Presented { { PresentResult::Button { 0 } }, 2 } }));

    tk.present(3, alert);
    tk.dismiss(3);
    EXPECT_FALSE(tk.answer(3, PresentResult::cancelled()));
}

TEST(MockToolkit, ImagesDecodeEncodeAndRenderAsEvents)
{
    MockToolkit tk;
    SinkLog log;
    tk.set_event_sink(log.sink());
    tk.decode_image(5, std::make_shared<const Bytes>(png_header(64, 32)));
    tk.decode_image(6, std::make_shared<const Bytes>(Bytes { 1, 2, 3 }));
    tk.encode_image(7, 5, ImageFormat::Webp, {});
    tk.render_bitmap(8, nullptr, 100.2, 50, 2);
    tk.render_bitmap(9, nullptr, 20000, 30000, 1);
    tk.render_pdf(10, {}, {});
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(tk.deliver_pending(), 6u);
    ASSERT_EQ(log.events.size(), 6u);

    auto decoded = log.events[0].second.get_if<ev::ImageDecoded>();
    ASSERT_NE(decoded, nullptr);
    ASSERT_TRUE(std::holds_alternative<BitmapInfo>(decoded->result));
    EXPECT_EQ(std::get<BitmapInfo>(decoded->result).pixels, (zub_geometry::Size { 64, 32 }));
    EXPECT_EQ(tk.image_info(5)->format, ImageFormat::Png);
    EXPECT_EQ(log.events[1].second, (Event { ev::ImageDecoded { 6, ImageError::Undecodable } }));
    EXPECT_EQ(log.events[2].second, (Event { ev::ImageEncoded { ImageError::UnsupportedFormat, 7 } }));
    const auto* bitmap = log.events[3].second.get_if<ev::BitmapRendered>();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(std::holds_alternative<BitmapInfo>(bitmap->result));
    auto rendered = std::get<BitmapInfo>(bitmap->result);
    EXPECT_EQ(rendered.pixels, (zub_geometry::Size { 201, 100 }));
    EXPECT_EQ(log.events[4].second,
              (Event { ev::BitmapRendered { 9, ExportError { ExportError::TooLarge { 20000, 30000 } } } }));
    EXPECT_EQ(log.events[5].second, (Event { ev::PdfRendered { ExportError { ExportError::Empty {} }, 10 } }));

    tk.release_image(5);
    EXPECT_FALSE(tk.image_info(5));
    tk.encode_image(11, 5, ImageFormat::Png, {});
    tk.deliver_pending();
    EXPECT_EQ(log.events.back().second, (Event { ev::ImageEncoded { ImageError::Released, 11 } }));
}

TEST(MockToolkit, WindowsToolbarsAndShellState)
{
    MockToolkit tk;
    SinkLog log;
    tk.set_event_sink(log.sink());
    NodeId root_id = NodeId::from_parts(1, 0);
    WindowOptions options;
    options.position = { WindowPosition::At { 10, 20 } };
    Handle win = tk.open_window(root_id, options, false);
    EXPECT_EQ(tk.window_frame(win), (zub_geometry::Rect { 10, 20, 480, 640 }));
    tk.apply_window(win, { WindowSetting::ShowState { WindowState::Minimized } });
    tk.apply_window(win, { WindowSetting::ShowState { WindowState::Minimized } });
    tk.deliver_pending();
    ASSERT_EQ(log.events.size(), 1u) << "a state change is reported only when it differs";
    EXPECT_EQ(log.events[0].second, (Event { ev::WindowStateChanged { WindowState::Minimized } }));
    EXPECT_EQ(log.events[0].first, root_id);

    ToolbarItem item;
    item.id = "back";
    item.kind = { ToolbarItemKind::Toggle { false } };
    tk.edit_toolbar(win, { { ToolbarOp::Insert { item, 0 } } });
    tk.update_toolbar(win, { ToolbarPatch::On { "back", true } });
    const auto& mirror = MockToolkit::view(win).window->toolbar;
    EXPECT_EQ(std::get<ToolbarItemKind::Toggle>(mirror.get("back")->kind.value).on, true);

    auto snapshot = tk.snapshot_window();
    ASSERT_TRUE(snapshot.is_ok());
    EXPECT_EQ(snapshot->width(), 960u) << "the window at the display's scale";
    tk.close_window(win);
    EXPECT_FALSE(tk.window_frame(win)) << "queries on a closed window answer none";
    tk.set_window_title(win, "ignored");
    EXPECT_EQ(MockToolkit::view(win).window->title, "Zub");
    auto none = tk.snapshot_window();
    ASSERT_TRUE(none.is_error());
    EXPECT_EQ(none.error(), NO_WINDOW_CONTENT);

    tk.set_app_badge({ Badge::Count { 3 } });
    tk.set_app_progress(ProgressState::Determinate, 1.7);
    EXPECT_EQ(tk.badge().shown_text(), "3");
    EXPECT_EQ(tk.app_progress()->second, 1.0);
    tk.set_app_progress(ProgressState::Cleared, 0);
    EXPECT_FALSE(tk.app_progress());
}

TEST(MockToolkit, OpenWithApplicationCompletesLater)
{
    MockToolkit tk;
    tk.set_application_handlers({ { "org.example.b", "beta" }, { "org.example.a", "Alpha" } });
    auto apps = tk.application_handlers("https://example.org");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "Alpha");

    std::vector<bool> results;
    tk.open_url_with_application("https://example.org", "org.example.a",
                                 [&](zub_base::Result<void, ApplicationError> r) { results.push_back(r.is_ok()); });
    tk.open_url_with_application("https://example.org", "org.example.zzz",
                                 [&](zub_base::Result<void, ApplicationError> r) { results.push_back(r.is_ok()); });
    EXPECT_TRUE(results.empty());
    tk.deliver_pending();
    EXPECT_EQ(results, (std::vector<bool> { true, false }));
}

TEST(MockToolkit, FrameCallbacksRunUntilTheyStop)
{
    MockToolkit tk;
    Handle canvas = tk.realize("zub.canvas", props::CanvasProps {}, NodeId::from_parts(1, 1));
    std::vector<double> stamps;
    tk.request_frame(canvas, [&](double t) {
        stamps.push_back(t);
        return stamps.size() < 2;
    });
    tk.tick_frames(0.016);
    tk.tick_frames(0.033);
    tk.tick_frames(0.050);
    EXPECT_EQ(stamps, (std::vector<double> { 0.016, 0.033 }));
}

TEST(MockToolkit, AdoptingNothingIsAProgrammingError)
{
    MockToolkit tk;
    EXPECT_THROW(tk.adopt(nullptr), zub_base::Panic);
    int native = 0;
    Handle adopted = tk.adopt(&native);
    EXPECT_EQ(MockToolkit::view(adopted).adopted, &native);
}

TEST(MockPlatform, PostedAndDelayedJobs)
{
    MockPlatform platform;
    std::vector<int> order;
    platform.post([&] {
        order.push_back(1);
        platform.post([&] { order.push_back(2); }); // posted while running
    });
    platform.post_delayed(100, [&] { order.push_back(4); });
    platform.post_delayed(50, [&] {
        order.push_back(3);
        platform.post([&] { order.push_back(35); });
    });
    EXPECT_EQ(platform.run_posted(), 2u);
    EXPECT_EQ(platform.advance(60), 2u);
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 35 }));
    EXPECT_EQ(platform.delayed(), 1u);
    platform.advance(40);
    EXPECT_EQ(order.back(), 4);
    EXPECT_EQ(platform.now_ms(), 100u);
}

TEST(MockPlatform, PostFromAnotherThread)
{
    MockPlatform platform;
    std::atomic<int> ran { 0 };
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            platform.post([&] { ++ran; });
    });
    worker.join();
    EXPECT_EQ(platform.run_posted(), 100u);
    EXPECT_EQ(ran.load(), 100);
}

TEST(MockPlatform, RunOpensTheMainWindowAndCallsTheHandlerOnce)
{
    MockToolkit tk;
    MockPlatform platform;
    WindowOptions options = WindowOptions {}.with_title("Velto");
    int calls = 0;
    bool job_ran = false;
    platform.run(tk, options, [&](Toolkit& toolkit, const Handle& main_window) {
        ++calls;
        EXPECT_EQ(&toolkit, &tk);
        EXPECT_EQ(MockToolkit::view(main_window).window->title, "Velto");
        platform.post([&] { job_ran = true; });
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(job_ran) << "the headless loop drains what the handler posted";
    EXPECT_TRUE(platform.launched());
    EXPECT_EQ(platform.locale_hints(), (std::vector<std::string> { "en" }));
}

TEST(MockToolkit, NativeReadingFollowsPropsAndPatches)
{
    MockToolkit tk;
    NodeId slider_id = NodeId::from_parts(1, 1);
    Handle slider = tk.realize("zub.slider", props::SliderProps { .value = 0.5005, .min = 0, .max = 1, .step = {}, .enabled = true },
                               slider_id);
    EXPECT_EQ(tk.view_of(slider_id), slider);
    EXPECT_EQ(tk.read_native(slider).number, 0.5005);
    tk.update(slider, "zub.slider", props::SliderPatch { props::SliderPatch::Value { 0.5 } }, nullptr);
    EXPECT_EQ(tk.read_native(slider).number, 0.5005) << "within the tolerance: unchanged";
    tk.update(slider, "zub.slider", props::SliderPatch { props::SliderPatch::Value { 0.502 } }, nullptr);
    EXPECT_EQ(tk.read_native(slider).number, 0.502);

    Handle field = tk.realize("zub.text_field", props::TextFieldProps { "draft", "", true }, NodeId::from_parts(1, 2));
    MockToolkit::view(field).reading.text = "typed by the user";
    tk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Text { "stale echo", true } }, nullptr);
    EXPECT_EQ(tk.read_native(field).text, "typed by the user") << "an echo is not written back";
    tk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Enabled { false } }, nullptr);
    EXPECT_EQ(tk.read_native(field).enabled, false);

    Handle progress = tk.realize("zub.progress", props::ProgressProps {}, NodeId::from_parts(1, 3));
    EXPECT_FALSE(tk.read_native(progress).number) << "indeterminate";
    tk.update(progress, "zub.progress", props::ProgressPatch { props::ProgressPatch::Value { 0.25 } }, nullptr);
    EXPECT_EQ(tk.read_native(progress).number, 0.25) << "a value after indeterminate returns to the bar";
    tk.update(progress, "zub.progress", props::ProgressPatch { props::ProgressPatch::Indeterminate {} }, nullptr);
    EXPECT_FALSE(tk.read_native(progress).number);

    tk.release(slider);
    EXPECT_FALSE(tk.view_of(slider_id));
}

TEST(MockToolkit, ListSourcesAreSharedNotCopied)
{
    MockToolkit tk;
    Handle list = tk.realize("zub.list", props::ListProps {}, NodeId::from_parts(1, 1));
    std::size_t rows = 3;
    ListSource source;
    source.row_count = [&rows] { return rows; };
    source.row_key = [](std::size_t row) { return std::uint64_t { 100 + row }; };
    tk.attach_list(list, source);
    EXPECT_EQ(source.row_count.use_count(), 2) << "copying a source counts each callback once more";
    EXPECT_TRUE(source.row_count.shares_with(MockToolkit::view(list).list_source->row_count));
    EXPECT_FALSE(source.is_header) << "optional callbacks stay empty";
    rows = 5;
    EXPECT_EQ(MockToolkit::view(list).list_source->row_count(), 5u);
    EXPECT_EQ(MockToolkit::view(list).list_source->row_key(2), 102u);
    tk.release(list);
    EXPECT_EQ(source.row_count.use_count(), 1) << "release drops the toolkit's share";
}

TEST(MockToolkit, DropTargetsAreKeptForDelivery)
{
    MockToolkit tk;
    Handle view = tk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 0));
    std::vector<std::string> dropped;
    transfer::Target target { { "text/plain" }, [](const transfer::Location&) { return transfer::Operation::Copy; },
        [&](transfer::Drop d) {
            dropped.push_back(d.offer.types().front());
            return true;
        } };
    tk.set_drop_target(view, target);
    const auto& kept = MockToolkit::view(view).drop_target;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->types, (std::vector<std::string> { "text/plain" }));
    const transfer::Location at { { "text/plain" }, { transfer::Operation::Copy }, { 1, 1 }, false };
    transfer::Offer offer { { transfer::Item { { transfer::Representation::make("text/plain", { 'x' }) } } } };
    EXPECT_TRUE(kept->deliver(at, std::move(offer)));
    EXPECT_EQ(dropped, (std::vector<std::string> { "text/plain" }));
}

TEST(MockToolkit, ReleaseSweepsSideTables)
{
    MockToolkit tk;
    auto table = sidetable::SideTable<int>::build();
    Handle view = tk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 0));
    const auto key = reinterpret_cast<sidetable::NativeHandle>(view.get());
    table.insert(key, 3);
    tk.release(view);
    EXPECT_FALSE(table.contains(key));
}
