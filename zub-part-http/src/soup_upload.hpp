#pragma once

// Request bodies of the libsoup transport that are not in memory: a file,
// which libsoup reads itself, and a stream, which the writer thread
// "zub-http-upload" copies from the client's reader into a socket pair whose
// other end libsoup reads. Also the upload progress of any body.

#include <memory>
#include <optional>

#include <libsoup/soup.h>

#include <zub_base/shared_function.hpp>
#include <zub_part_http/transport.hpp>

namespace zub_part_http::soup {

struct Loop;

// Ends the exchange with an error; called on the loop thread.
using UploadFailure = zub_base::SharedFunction<void(HttpError)>;

// On the loop thread: gives `message` the file or stream body, starting the
// writer for a stream (whose reader the caller has taken). An error means
// the body could not be set up and nothing was started.
std::optional<HttpError> attach_upload(const std::shared_ptr<Loop>& loop, SoupMessage* message, const PreparedBody& body,
                                       std::unique_ptr<Reader> reader, const char* content_type, UploadFailure fail);

// Reports the request body bytes written so far after each piece libsoup writes.
void watch_upload_progress(SoupMessage* message, std::optional<std::uint64_t> expected,
                           zub_base::SharedFunction<void(Event)> emit);

} // namespace zub_part_http::soup
