#include <zub/zub.hpp>

#include <memory>
#include <vector>

#include <zub_base/env.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/state.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_script/playback.hpp>
#include <zub_script/script.hpp>

namespace zub {

namespace {
constexpr std::string_view NAV_PREFIX = "zub.nav.";

class PrefsNavStoreAdapter final : public zub_core::nav::NavStore {
public:
    std::optional<std::string> load(std::string_view key) override { return m_store.load(key); }
    void save(std::string_view key, std::string_view value) override { m_store.save(key, value); }

private:
    PrefsNavStore m_store;
};
} // namespace

void launch(Backend backend, zub_spec::WindowOptions options, RootFn root)
{
    // Automation first, then the platform's locale hints for the catalogs.
    zub_script::init();
    if (backend.platform) {
        std::vector<std::string> hints = backend.platform->locale_hints();
        zub_localization::add_launch_locales(hints);
    }
    // Navigation state is kept in the preferences unless the application keeps it.
    if (!zub_core::nav::has_nav_store())
        prefs::install_nav_store();
    // The application's own catalogs, with the layout direction following the locale.
    if (options.dev_language) {
        zub_localization_ui::set_layout_direction_hook([](const std::string& locale) {
            zub_core::set_layout_direction(zub_core::direction_of_locale(locale));
        });
        std::vector<zub_localization::CatalogEntry> catalogs;
        for (const auto& [tag, text] : options.catalogs)
            catalogs.push_back({ tag, text });
        zub_localization_ui::install(*options.dev_language, catalogs);
    }
    // A title given by a provider is asked for now, in the chosen locale.
    if (options.title_provider)
        options.title = options.title_provider();
    zub_core::launch_with(std::move(backend), std::move(options), std::move(root));
}

std::optional<std::string> env(const char* name) { return zub_base::env::get_unicode(name); }

std::optional<std::string> PrefsNavStore::load(std::string_view key) const
{
    return zub_part_preferences::get(std::string(NAV_PREFIX) + std::string(key));
}

void PrefsNavStore::save(std::string_view key, std::string_view value) const
{
    static_cast<void>(zub_part_preferences::set(std::string(NAV_PREFIX) + std::string(key), value));
}

void prefs::install_nav_store() { zub_core::nav::set_nav_store(std::make_shared<PrefsNavStoreAdapter>()); }

std::optional<std::string> play_script(std::string_view yaml) { return zub_script::record::play(yaml); }

zub_spec::Support window_image_support()
{
    return zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.window_image_support(); });
}

zub_spec::SnapshotResult WindowImage::capture(Kind kind)
{
    return zub_core::tree::with_tree([kind](zub_core::tree::TreeOps& t) {
        return kind == Kind::Window ? t.snapshot() : t.snapshot_chrome();
    });
}

zub_spec::Modifiers modifiers() { return zub_core::modifiers(); }

} // namespace zub
