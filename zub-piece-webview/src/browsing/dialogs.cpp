// A page's JavaScript dialogs and file choosers shown through the
// framework's own dialogs.

#include <zub_piece_webview/browsing.hpp>

#include <zub_core/present/present.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_pieces/dialogs/files.hpp>

#include "chooser.hpp"

namespace zub_piece_webview::browsing {

namespace dialogs = zub_pieces::dialogs;

namespace {

zub_async::Task<void> show_dialog(DialogRequest request, DialogResponder responder)
{
    std::string host = request.host();
    std::string title = host.empty() ? request.message : host;
    std::optional<std::string> message;
    if (!host.empty())
        message = request.message;
    switch (request.kind) {
    case DialogKind::Alert: {
        auto alert = dialogs::alert(title);
        if (message)
            alert = std::move(alert).message(*message);
        co_await std::move(alert).present();
        std::move(responder).accept();
        co_return;
    }
    case DialogKind::Confirm: {
        auto confirm = dialogs::confirm(title);
        if (message)
            confirm = std::move(confirm).message(*message);
        bool yes = co_await std::move(confirm).present();
        if (yes)
            std::move(responder).accept();
        else
            std::move(responder).dismiss();
        co_return;
    }
    case DialogKind::Prompt: {
        auto prompt = dialogs::prompt(title).initial(request.default_text);
        if (message)
            prompt = std::move(prompt).message(*message);
        auto text = co_await std::move(prompt).present();
        if (text)
            std::move(responder).accept_with(std::move(*text));
        else
            std::move(responder).dismiss();
        co_return;
    }
    }
}

zub_async::Task<void> show_chooser(FilesReport report, Reply reply)
{
    AcceptFilter filter = accept_filter(report.accept);
    dialogs::OpenFile open = dialogs::open_file();
    if (!filter.extensions.empty())
        open = std::move(open).filter(filter.label, filter.extensions);
    std::vector<dialogs::FileUrl> chosen;
    if (report.multiple) {
        chosen = co_await std::move(open).multiple().present();
    } else if (auto one = co_await std::move(open).present()) {
        chosen.push_back(std::move(*one));
    }
    Answer answer;
    for (const auto& file : chosen)
        if (auto path = file.local_path())
            answer.paths.push_back(path->string());
    answer.ok = !answer.paths.empty();
    reply.answer(std::move(answer));
}

} // namespace

// A task refused at shutdown drops the responder, which declines.
void present_dialog(DialogRequest request, DialogResponder responder)
{
    zub_core::present::task(show_dialog(std::move(request), std::move(responder)));
}

namespace detail {
void choose_files(const FilesReport& report, Reply reply)
{
    zub_core::present::task(show_chooser(report, std::move(reply)));
}
} // namespace detail

} // namespace zub_piece_webview::browsing
