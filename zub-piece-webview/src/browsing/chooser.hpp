#pragma once

#include <zub_piece_webview/browsing.hpp>

namespace zub_piece_webview::browsing::detail {

// Shows an open panel for a page's file chooser and answers with the chosen paths.
void choose_files(const FilesReport& report, Reply reply);

} // namespace zub_piece_webview::browsing::detail
