#pragma once

// Files the application is asked to open, from the command line, the
// platform or another launch, handed to the application's handler on the
// main thread in batches. Requests from any thread wait in a process-wide
// queue until a drain on the main thread finds a handler.

#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>

namespace zub_core::documents {

using FilesHandler = zub_base::SharedFunction<void(const std::vector<std::string>& batch)>;

// Any thread. Web addresses go to the URL service; paths and "file:" URLs
// are queued as one batch.
void request_open_files(std::vector<std::string> items);
// Main thread: hands the queued batches to the handler, while one is installed.
void drain_open_files();
// Main thread: replaces the handler; batches that waited are handed over now.
void set_open_files_handler(FilesHandler handler);

// The paths and URLs named on this process's command line, the first time;
// empty afterwards. "--zub-open-files" takes the rest unexamined,
// "--zub-open-url" and "--zub-open-file" the next argument; other options are
// skipped, and a plain argument is kept when it holds "://" or names an
// existing regular file.
std::vector<std::string> take_launch_files();
// Opens what another launch's arguments name (read as take_launch_files
// reads the command line, from the first argument) and brings a window forward.
void forward_launch_args(const std::vector<std::string>& args);

} // namespace zub_core::documents
