// A page's JavaScript dialogs and file choosers shown through the
// framework's own dialogs. A page that keeps asking is offered a way out:
// once stopped, its dialogs are answered without showing.

#include <zub_piece_webview/browsing.hpp>

#include <algorithm>
#include <array>

#include <zub_core/present/present.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zub_pieces/dialogs/files.hpp>

#include "chooser.hpp"

namespace zub_piece_webview::browsing {

namespace dialogs = zub_pieces::dialogs;

namespace {

constexpr std::array<zub_localization::CatalogEntry, 13> CATALOG { {
    { "en", "stop_dialogs = Don't show more dialogs from this page\n" },
    { "ar", "stop_dialogs = عدم عرض المزيد من مربعات الحوار من هذه الصفحة\n" },
    { "de", "stop_dialogs = Keine weiteren Dialoge dieser Seite anzeigen\n" },
    { "es", "stop_dialogs = No mostrar más diálogos de esta página\n" },
    { "fr", "stop_dialogs = Ne plus afficher de dialogues de cette page\n" },
    { "hi", "stop_dialogs = इस पेज से और डायलॉग न दिखाएँ\n" },
    { "id", "stop_dialogs = Jangan tampilkan dialog lagi dari halaman ini\n" },
    { "it", "stop_dialogs = Non mostrare altre finestre di dialogo da questa pagina\n" },
    { "ja", "stop_dialogs = このページのダイアログを今後表示しない\n" },
    { "ko", "stop_dialogs = 이 페이지의 대화상자를 더 이상 표시하지 않음\n" },
    { "pt-BR", "stop_dialogs = Não mostrar mais caixas de diálogo desta página\n" },
    { "ru", "stop_dialogs = Больше не показывать диалоги с этой страницы\n" },
    { "zh", "stop_dialogs = 不再显示此页面的对话框\n" },
} };
const zub_localization::CatalogScope SCOPE { "zub_piece_webview", "en", CATALOG };

std::string stop_label()
{
    return zub_localization::format_catalog(SCOPE, zub_localization::locale().peek(), "stop_dialogs", {});
}

// What a stopped page's dialog gets at once, as if closed unanswered: an
// alert goes on, a confirm is false, a prompt has no text.
void answer_unasked(DialogKind kind, DialogResponder responder)
{
    if (kind == DialogKind::Alert)
        std::move(responder).accept();
    else
        std::move(responder).dismiss();
}

template <class D>
D offered(D dialog, const dialogs::DialogHandle& handle, bool offer)
{
    dialog = std::move(dialog).handle(handle);
    return offer ? std::move(dialog).check(stop_label()) : std::move(dialog);
}

zub_async::Task<void> show_dialog(DialogRequest request, DialogResponder responder, dialogs::DialogHandle handle, bool offer,
                                  std::weak_ptr<PageDialogs> page)
{
    std::string host = request.host();
    std::string title = host.empty() ? request.message : host;
    std::optional<std::string> message;
    if (!host.empty())
        message = request.message;
    switch (request.kind) {
    case DialogKind::Alert: {
        auto alert = offered(dialogs::alert(title), handle, offer);
        if (message)
            alert = std::move(alert).message(*message);
        co_await std::move(alert).present();
        std::move(responder).accept();
        break;
    }
    case DialogKind::Confirm: {
        auto confirm = offered(dialogs::confirm(title), handle, offer);
        if (message)
            confirm = std::move(confirm).message(*message);
        bool yes = co_await std::move(confirm).present();
        if (yes)
            std::move(responder).accept();
        else
            std::move(responder).dismiss();
        break;
    }
    case DialogKind::Prompt: {
        auto prompt = offered(dialogs::prompt(title).initial(request.default_text), handle, offer);
        if (message)
            prompt = std::move(prompt).message(*message);
        auto text = co_await std::move(prompt).present();
        if (text)
            std::move(responder).accept_with(std::move(*text));
        else
            std::move(responder).dismiss();
        break;
    }
    }
    if (auto p = page.lock())
        p->answered(PageDialogs::Clock::now(), handle.checked());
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

// ---- The dialogs of one page

void PageDialogs::at(std::string_view address)
{
    std::string_view page = address.substr(0, address.find('#'));
    if (page == m_page)
        return;
    leave();
    m_page = page;
}

PageDialogs::Admit PageDialogs::admit(Clock::time_point now)
{
    if (m_stopped)
        return Admit::Answer;
    std::erase_if(m_showing, [](const dialogs::DialogHandle& h) { return !h.showing(); });
    bool follows = !m_showing.empty() || (m_last && now - *m_last <= FOLLOW_WITHIN);
    m_run = follows ? m_run + 1 : 1;
    return m_run >= OFFER_FROM ? Admit::Offer : Admit::Show;
}

void PageDialogs::showing(dialogs::DialogHandle handle) { m_showing.push_back(std::move(handle)); }

void PageDialogs::answered(Clock::time_point now, bool stop)
{
    m_last = now;
    m_stopped = m_stopped || stop;
}

void PageDialogs::leave()
{
    // Closing one answers it on a later turn; by then the page starts over.
    std::vector<dialogs::DialogHandle> showing = std::exchange(m_showing, {});
    m_last.reset();
    m_run = 0;
    m_stopped = false;
    for (const auto& handle : showing)
        handle.dismiss();
}

// A task refused at shutdown drops the responder, which declines.
void present_dialog(DialogRequest request, DialogResponder responder)
{
    std::shared_ptr<PageDialogs> page = std::move(request.page);
    auto admit = page ? page->admit(PageDialogs::Clock::now()) : PageDialogs::Admit::Show;
    if (admit == PageDialogs::Admit::Answer) {
        answer_unasked(request.kind, std::move(responder));
        return;
    }
    dialogs::DialogHandle handle;
    if (page)
        page->showing(handle);
    zub_core::present::task(
        show_dialog(std::move(request), std::move(responder), handle, admit == PageDialogs::Admit::Offer, page));
}

namespace detail {
void choose_files(const FilesReport& report, Reply reply)
{
    zub_core::present::task(show_chooser(report, std::move(reply)));
}
} // namespace detail

} // namespace zub_piece_webview::browsing
