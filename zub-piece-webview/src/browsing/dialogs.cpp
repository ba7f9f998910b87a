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
    { "en", "stop_dialogs = Don't allow this page to show more dialogs\n" },
    { "ar", "stop_dialogs = عدم السماح لهذه الصفحة بعرض المزيد من مربعات الحوار\n" },
    { "de", "stop_dialogs = Dieser Seite keine weiteren Dialoge erlauben\n" },
    { "es", "stop_dialogs = No permitir que esta página muestre más diálogos\n" },
    { "fr", "stop_dialogs = Ne plus autoriser cette page à afficher des dialogues\n" },
    { "hi", "stop_dialogs = इस पेज को और डायलॉग दिखाने की अनुमति न दें\n" },
    { "id", "stop_dialogs = Jangan izinkan halaman ini menampilkan dialog lagi\n" },
    { "it", "stop_dialogs = Non consentire a questa pagina di mostrare altre finestre di dialogo\n" },
    { "ja", "stop_dialogs = このページにこれ以上ダイアログを表示させない\n" },
    { "ko", "stop_dialogs = 이 페이지가 대화상자를 더 표시하지 않도록 함\n" },
    { "pt-BR", "stop_dialogs = Não permitir que esta página mostre mais caixas de diálogo\n" },
    { "ru", "stop_dialogs = Запретить этой странице показывать диалоги\n" },
    { "zh", "stop_dialogs = 不允许此页面显示更多对话框\n" },
} };
const zub_localization::CatalogScope SCOPE { "zub_piece_webview", "en", CATALOG };

std::string stop_label() { return detail::stop_dialogs_label(); }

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
D offered(D dialog, const dialogs::DialogHandle& handle, bool offer, std::optional<zub_spec::NodeId> view)
{
    dialog = std::move(dialog).handle(handle).over(view);
    return offer ? std::move(dialog).check(stop_label()) : std::move(dialog);
}

zub_async::Task<void> show_dialog(DialogRequest request, DialogResponder responder, dialogs::DialogHandle handle, bool offer,
                                  std::weak_ptr<PageDialogs> page)
{
    std::optional<zub_spec::NodeId> view;
    if (auto p = page.lock())
        view = p->view();
    std::string host = request.host();
    std::string title = host.empty() ? request.message : host;
    std::optional<std::string> message;
    if (!host.empty())
        message = request.message;
    switch (request.kind) {
    case DialogKind::Alert: {
        auto alert = offered(dialogs::alert(title), handle, offer, view);
        if (message)
            alert = std::move(alert).message(*message);
        co_await std::move(alert).present();
        std::move(responder).accept();
        break;
    }
    case DialogKind::Confirm: {
        auto confirm = offered(dialogs::confirm(title), handle, offer, view);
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
        auto prompt = offered(dialogs::prompt(title).initial(request.default_text), handle, offer, view);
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

std::string stop_dialogs_label()
{
    return zub_localization::format_catalog(SCOPE, zub_localization::locale().peek(), "stop_dialogs", {});
}
} // namespace detail

} // namespace zub_piece_webview::browsing
