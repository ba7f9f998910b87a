#pragma once

// The writing side of one automation connection: the server and the memory
// watch write whole lines through it, one at a time.

#include <mutex>
#include <string_view>

namespace zub_script {

class Connection {
public:
    // Takes the descriptor and closes it when the connection goes.
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Writes the whole line under the write lock; false on any write error.
    // A peer that has gone away is an error here, never a signal.
    bool write_line(std::string_view line);

private:
    std::mutex m_mutex;
    int m_fd;
};

} // namespace zub_script
