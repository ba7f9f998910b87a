#include "soup_upload.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gio/gunixinputstream.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zub_base/fd.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>

#include "soup_loop.hpp"

namespace zub_part_http::soup {

namespace {

// The piece the writer moves at a time, and the socket buffer between it and libsoup.
constexpr std::size_t PIECE = 65536;

using zub_base::Fd;

// Writes all of `data`; false once libsoup's end is gone (the exchange ended).
bool write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd ready { fd, POLLOUT, 0 };
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return false;
        if (ready.revents & (POLLHUP | POLLERR))
            return false;
    }
    return true;
}

// What the reader gave that is not a whole body, if anything.
std::optional<HttpError> copy_body(Reader& reader, int fd, std::optional<std::uint64_t> length)
{
    std::vector<std::uint8_t> buffer(PIECE);
    std::uint64_t total = 0;
    for (;;) {
        auto read = reader.read(buffer.data(), buffer.size());
        if (read.is_error())
            return HttpError::message("the request body stream failed: " + read.error());
        std::size_t n = read.value();
        if (n == 0)
            break;
        total += n;
        if (length && total > *length)
            return HttpError::message("the request body stream is longer than its declared " + std::to_string(*length) + " bytes");
        if (!write_all(fd, buffer.data(), n))
            return std::nullopt;
    }
    if (length && total < *length)
        return HttpError::message("the request body stream ended after " + std::to_string(total) + " of its declared "
                                  + std::to_string(*length) + " bytes");
    return std::nullopt;
}

void run_writer(std::shared_ptr<Loop> loop, Fd out, std::unique_ptr<Reader> reader, std::optional<std::uint64_t> length,
                UploadFailure fail)
{
    pthread_setname_np(pthread_self(), "zub-http-upload");
    std::optional<HttpError> error = copy_body(*reader, out.get(), length);
    reader.reset();
    if (!error)
        return; // closing our end tells libsoup the body is complete
    // A broken body must not look complete: the exchange is failed on the
    // loop thread first, and only then is our end closed.
    loop->invoke([fail, error = std::move(*error), out = std::make_shared<Fd>(std::move(out))] { fail(error); });
}

} // namespace

std::optional<HttpError> attach_upload(const std::shared_ptr<Loop>& loop, SoupMessage* message, const PreparedBody& body,
                                       std::unique_ptr<Reader> reader, const char* content_type, UploadFailure fail)
{
    if (const auto* file = std::get_if<PreparedBody::File>(&body.value)) {
        auto handle = zub_base::adopt_object(g_file_new_for_path(file->path.c_str()));
        zub_base::OwnedError error;
        auto stream = zub_base::adopt_object(g_file_read(handle.get(), nullptr, zub_base::out(error)));
        if (!stream)
            return HttpError::message(error->message);
        soup_message_set_request_body(message, content_type, G_INPUT_STREAM(stream.get()), static_cast<gssize>(file->length));
        return std::nullopt;
    }
    const auto* streamed = std::get_if<PreparedBody::Stream>(&body.value);
    if (!streamed || !reader)
        return std::nullopt;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return HttpError::message("no stream pair for the upload");
    int size = static_cast<int>(PIECE);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    Fd out(pair[1]);
    auto in = zub_base::adopt_object(g_unix_input_stream_new(pair[0], TRUE));
    gssize length = streamed->length ? static_cast<gssize>(*streamed->length) : -1;
    soup_message_set_request_body(message, content_type, in.get(), length);
    try {
        std::thread(run_writer, loop, std::move(out), std::move(reader), streamed->length, fail).detach();
    } catch (const std::system_error&) {
        return HttpError::message("the upload writer could not start");
    }
    return std::nullopt;
}

void watch_upload_progress(SoupMessage* message, std::optional<std::uint64_t> expected, zub_base::SharedFunction<void(Event)> emit)
{
    struct Progress {
        std::optional<std::uint64_t> expected;
        std::uint64_t sent = 0;
        zub_base::SharedFunction<void(Event)> emit;
    };
    g_signal_connect_data(
        message, "wrote-body-data",
        G_CALLBACK(+[](SoupMessage*, guint size, gpointer data) {
            auto* p = static_cast<Progress*>(data);
            p->sent += size;
            p->emit(event::UploadProgress { p->expected, p->sent });
        }),
        new Progress { expected, 0, std::move(emit) }, [](gpointer data, GClosure*) { delete static_cast<Progress*>(data); },
        GConnectFlags {});
}

} // namespace zub_part_http::soup
