#pragma once

#include <zub_piece_webview/browsing.hpp>

namespace zub_piece_webview::browsing::detail {

// Shows an open panel for a page's file chooser and answers with the chosen paths.
void choose_files(const FilesReport& report, Reply reply);

// The offer to stop a page's dialogs, in the locale now.
std::string stop_dialogs_label();

} // namespace zub_piece_webview::browsing::detail
