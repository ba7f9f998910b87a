// The tree operations that pass their arguments to the toolkit's operation of
// the same purpose, on the view of the node they name where they name one.

#include <zub_core/tree/tree.hpp>

namespace zub_core::tree {

bool Tree::native_window_tabs() { return m_toolkit->native_window_tabs(); }
bool Tree::native_document_tabs() { return m_toolkit->native_document_tabs(); }

void Tree::group_windows(const std::vector<RNode>& roots)
{
    std::vector<zub_spec::Handle> views;
    for (RNode root : roots) {
        if (const zub_spec::Handle* view = view_of(root))
            views.push_back(*view);
    }
    m_toolkit->group_windows(views);
}

std::vector<RNode> Tree::window_tab_order(RNode root)
{
    std::vector<RNode> order;
    const zub_spec::Handle* view = view_of(root);
    if (!view)
        return order;
    // The toolkit answers views; the tree knows which root shows each.
    for (const zub_spec::Handle& tab : m_toolkit->window_tab_order(*view)) {
        for (const WindowEntry& entry : m_roots) {
            const zub_spec::Handle* shown = view_of(entry.node);
            if (shown && *shown == tab) {
                order.push_back(entry.node);
                break;
            }
        }
    }
    return order;
}

bool Tree::dark_mode() { return m_toolkit->dark_mode(); }
zub_geometry::Color Tree::system_color(zub_spec::SystemColor color) { return m_toolkit->system_color(color); }
bool Tree::reduce_motion() { return m_toolkit->reduce_motion(); }
void Tree::set_appearance(zub_spec::Appearance appearance) { m_toolkit->set_appearance(appearance); }
void Tree::set_app_badge(const zub_spec::Badge& badge) { m_toolkit->set_app_badge(badge); }

void Tree::set_app_menu(std::vector<zub_spec::MenuItem> menu_bar)
{
    add_menu_families(menu_bar);
    m_toolkit->set_app_menu(menu_bar);
}

bool Tree::edit_window_toolbar(RNode root, std::vector<zub_spec::ToolbarOp> ops)
{
    const zub_spec::Handle* view = view_of(root);
    if (!view)
        return false;
    for (const auto& op : ops) {
        if (const auto* insert = std::get_if<zub_spec::ToolbarOp::Insert>(&op.value); insert && !insert->item.id.empty())
            add_family(insert->item.id);
    }
    m_toolkit->edit_toolbar(*view, ops);
    return true;
}

bool Tree::patch_window_toolbar(RNode root, const zub_spec::ToolbarPatch& patch)
{
    const zub_spec::Handle* view = view_of(root);
    if (!view)
        return false;
    m_toolkit->update_toolbar(*view, patch);
    return true;
}

void Tree::set_route(std::string_view route) { m_toolkit->set_route(route); }

bool Tree::toggle_sidebar(RNode key)
{
    const zub_spec::Handle* view = view_of(key);
    return view && m_toolkit->toggle_sidebar(*view);
}

bool Tree::native_back() { return m_toolkit->native_back(); }
void Tree::set_system_back(bool available) { m_toolkit->set_system_back(available); }

void Tree::decode_image(std::uint64_t request, zub_spec::SharedBytes bytes)
{
    m_toolkit->decode_image(request, std::move(bytes));
}

std::optional<zub_spec::BitmapInfo> Tree::image_info(zub_spec::BitmapId bitmap) { return m_toolkit->image_info(bitmap); }

zub_spec::ImageProperties Tree::image_properties(zub_spec::BitmapId bitmap)
{
    return m_toolkit->image_properties(bitmap);
}

void Tree::encode_image(std::uint64_t request, zub_spec::BitmapId bitmap, zub_spec::ImageFormat format,
                        const zub_spec::EncodeOptions& options)
{
    m_toolkit->encode_image(request, bitmap, format, options);
}

std::vector<zub_spec::ImageFormat> Tree::image_encode_formats() { return m_toolkit->encode_formats(); }
void Tree::release_image(zub_spec::BitmapId bitmap) { m_toolkit->release_image(bitmap); }

void Tree::render_bitmap(std::uint64_t request, zub_spec::DisplayList ops, double width, double height, double scale)
{
    m_toolkit->render_bitmap(request, std::move(ops), width, height, scale);
}

void Tree::render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>& pages,
                      const zub_spec::PdfInfo& info)
{
    m_toolkit->render_pdf(request, pages, info);
}

zub_spec::Support Tree::window_image_support()
{
    return m_toolkit->window_image_support() ? zub_spec::Support::Native : zub_spec::Support::Unsupported;
}

std::vector<zub_spec::FontFamilyInfo> Tree::font_families() { return m_toolkit->font_families(); }

zub_spec::TextMetrics Tree::measure_text(std::string_view text, const zub_spec::TextFont& font)
{
    return m_toolkit->measure_text(text, font);
}

bool Tree::ui_idle() { return m_toolkit->ui_idle(); }

void Tree::close_native_window(RNode root)
{
    if (const zub_spec::Handle* view = view_of(root))
        m_toolkit->close_window(*view);
}

void Tree::quit_app() { m_toolkit->quit_app(); }

void Tree::focus_native_window(RNode root)
{
    if (const zub_spec::Handle* view = view_of(root))
        m_toolkit->focus_window(*view);
}

void Tree::set_native_window_title(RNode root, std::string_view title)
{
    if (const zub_spec::Handle* view = view_of(root))
        m_toolkit->set_window_title(*view, title);
}

void Tree::apply_window(RNode root, const zub_spec::WindowSetting& setting)
{
    if (const zub_spec::Handle* view = view_of(root))
        m_toolkit->apply_window(*view, setting);
}

void Tree::set_dock_menu(const std::vector<zub_spec::MenuItem>& items) { m_toolkit->set_dock_menu(items); }

void Tree::set_status_items(const std::vector<zub_spec::StatusItemSpec>& items)
{
    m_toolkit->set_status_items(items);
}

void Tree::set_app_progress(zub_spec::ProgressState state, double value) { m_toolkit->set_app_progress(state, value); }
void Tree::set_dock_visible(bool visible) { m_toolkit->set_dock_visible(visible); }
void Tree::set_keep_running(bool keep_running) { m_toolkit->set_keep_running(keep_running); }

std::optional<Rect> Tree::native_window_frame(RNode root)
{
    if (const zub_spec::Handle* view = view_of(root))
        return m_toolkit->window_frame(*view);
    return std::nullopt;
}

std::vector<zub_spec::Monitor> Tree::monitors() { return m_toolkit->monitors(); }

void Tree::set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>& shortcuts)
{
    m_toolkit->set_launcher_shortcuts(shortcuts);
}

zub_spec::Support Tree::capability(zub_spec::Cap cap) { return m_toolkit->capability(cap); }

void Tree::attach_refresh(RNode key)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->attach_refresh(*view, key.id());
}

void Tree::set_presented(RNode key, bool presented)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->set_presented(*view, presented);
}

bool Tree::supports_lifecycle(zub_spec::Lifecycle phase) { return m_toolkit->supports_lifecycle(phase); }

void Tree::present(std::uint64_t presentation, const zub_spec::PresentSpec& spec)
{
    // A view that has gone leaves its dialog to the window.
    if (spec.over)
        if (const zub_spec::Handle* view = view_of(RNode::from_id(*spec.over))) {
            m_toolkit->present_over(*view, presentation, spec);
            return;
        }
    m_toolkit->present(presentation, spec);
}

void Tree::dismiss(std::uint64_t presentation) { m_toolkit->dismiss(presentation); }
void Tree::open_url(std::string_view url) { m_toolkit->open_url(url); }

zub_spec::Support Tree::share_support()
{
    return m_toolkit->share_support() ? zub_spec::Support::Native : zub_spec::Support::Unsupported;
}

bool Tree::share(const zub_spec::ShareSpec& spec, std::optional<RNode> anchor)
{
    // This toolkit contract places the sheet itself; the anchor only has to exist.
    (void)anchor;
    return m_toolkit->share(spec);
}

std::vector<zub_spec::Application> Tree::application_handlers(std::string_view url)
{
    return m_toolkit->application_handlers(url);
}

void Tree::open_url_with_application(std::string_view url, std::string_view application,
                                     zub_spec::OpenUrlCompletion completion)
{
    m_toolkit->open_url_with_application(url, application, std::move(completion));
}

void Tree::defer_system_gestures(std::uint8_t edges) { m_toolkit->defer_system_gestures(edges != 0); }

void Tree::set_status_bar_hidden(bool hidden)
{
    // Desktop windows have no status bar to hide.
    (void)hidden;
}

void Tree::set_undo_state(const zub_spec::UndoState& state) { m_toolkit->set_undo_state(state); }
void Tree::set_edit_state(zub_spec::EditState state) { m_toolkit->set_edit_state(state); }
zub_spec::Modifiers Tree::modifiers() { return m_toolkit->modifiers(); }

} // namespace zub_core::tree
