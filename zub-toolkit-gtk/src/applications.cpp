// The applications that open an address, opening an address with a chosen
// one (GIO's GAppInfo), and the files and addresses the platform asks the
// application to open (GApplication "open").

#include "applications.hpp"
#include "instance.hpp"
#include "owned.hpp"
#include "state.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include <zub_base/g_object.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/urls/urls.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::Application;
using zub_spec::ApplicationError;

std::optional<std::string> handler_type(std::string_view url)
{
    std::string text(url);
    zub_base::OwnedUri uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return std::nullopt;
    std::string scheme = g_uri_get_scheme(uri.get());
    std::string path = g_uri_get_path(uri.get());
    for (char& c : scheme)
        c = static_cast<char>(g_ascii_tolower(c));
    if (scheme != "file")
        return "x-scheme-handler/" + scheme;
    // A file's handlers are those of its content type, guessed from the name.
    gboolean uncertain = FALSE;
    zub_base::OwnedString type(g_content_type_guess(path.c_str(), nullptr, 0, &uncertain));
    if (!type)
        return std::nullopt;
    zub_base::OwnedString mime(g_content_type_get_mime_type(type.get()));
    return std::string(mime ? mime.get() : type.get());
}

namespace {

std::optional<Application> describe(GAppInfo* info)
{
    const char* id = info ? g_app_info_get_id(info) : nullptr;
    if (!id)
        return std::nullopt; // an application GIO cannot name is left out
    const char* name = g_app_info_get_display_name(info);
    return Application { id, name ? name : id };
}

zub_base::GObjectRef<GAppInfo> find_application(std::string_view id)
{
    zub_base::OwnedObjectList all(g_app_info_get_all());
    zub_base::GObjectRef<GAppInfo> found;
    for (GList* l = all.get(); l; l = l->next) {
        auto* info = G_APP_INFO(l->data);
        const char* own = g_app_info_get_id(info);
        if (!found && own && id == own)
            found = zub_base::GObjectRef<GAppInfo>::ref(info);
    }
    return found;
}

// Runs the completion once, from whichever thread finishes first.
struct Once {
    std::mutex mutex;
    zub_spec::OpenUrlCompletion completion;
    void operator()(zub_base::Result<void, ApplicationError> result)
    {
        zub_spec::OpenUrlCompletion c;
        {
            std::lock_guard lock(mutex);
            c = std::move(completion);
        }
        if (c)
            c(std::move(result));
    }
};

} // namespace

std::vector<Application> Gtk::application_handlers(std::string_view url)
{
    auto type = handler_type(url);
    if (!type)
        return {};
    std::vector<Application> apps;
    zub_base::OwnedObjectList all(g_app_info_get_all_for_type(type->c_str()));
    for (GList* l = all.get(); l; l = l->next)
        if (auto app = describe(G_APP_INFO(l->data)))
            apps.push_back(*app);
    // The default application is listed too, once.
    if (auto def = zub_base::adopt_object(g_app_info_get_default_for_type(type->c_str(), FALSE))) {
        if (auto app = describe(def.get()))
            apps.push_back(*app);
    }
    return zub_spec::sorted_for_display(std::move(apps));
}

void Gtk::open_url_with_application(std::string_view url, std::string_view application,
                                    zub_spec::OpenUrlCompletion completion)
{
    std::string address(url);
    if (!handler_type(url) || !g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        if (completion)
            completion(zub_base::Err(ApplicationError { ApplicationError::Kind::BadAddress, address }));
        return;
    }
    auto app = find_application(application);
    GAppInfo* info = app.get();
    if (!info) {
        if (completion)
            completion(zub_base::Err(ApplicationError { ApplicationError::Kind::NotFound, std::string(application) }));
        return;
    }
    auto* once = new Once { {}, std::move(completion) };
    zub_base::OwnedList uris(g_list_append(nullptr, address.data()));
    g_app_info_launch_uris_async(
        info, uris.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Once> done(static_cast<Once*>(data));
            zub_process::ffi_guard::contain([&] {
                zub_base::OwnedError error;
                bool ok = g_app_info_launch_uris_finish(G_APP_INFO(source), result, zub_base::out(error)) != FALSE;
                std::string detail = error ? error->message : "";
                if (ok)
                    (*done)(zub_base::Result<void, ApplicationError> {});
                else
                    (*done)(zub_base::Err(ApplicationError { ApplicationError::Kind::Failed, detail }));
            });
        },
        once);
}

void deliver_opened(const std::vector<std::string>& uris)
{
    std::vector<std::string> files;
    for (const auto& uri : uris) {
        zub_base::OwnedString scheme(g_uri_parse_scheme(uri.c_str()));
        if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0)
            files.push_back(uri);
        else
            zub_core::urls::request_open_url(uri); // one request per address, in order
    }
    if (!files.empty())
        zub_core::documents::request_open_files(std::move(files));
}

void connect_open(Gtk::State& state)
{
    Gtk::State* st = &state;
    connect<void(GApplication*, gpointer, int, const char*)>(
        nullptr, state.application, "open", [st](GApplication* app, gpointer files, int count, const char*) {
            std::vector<std::string> uris;
            auto** list = static_cast<GFile**>(files);
            for (int i = 0; i < count; ++i) {
                if (zub_base::OwnedString uri { g_file_get_uri(list[i]) })
                    uris.emplace_back(uri.get());
            }
            deliver_opened(uris);
            // Opened before launch: the main window, which "activate" makes, comes first.
            if (!st->main)
                g_application_activate(app);
            else
                add_idle([st] { raise_focused(*st); }); // after the opened tabs
        });
}

} // namespace zub_toolkit_gtk
