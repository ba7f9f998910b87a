#pragma once

#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <zub_base/testing/temp_dir.hpp>

namespace test_support {

// Points SQLite's temporary files at a fresh directory and notes every file
// created there. SQLite unlinks its temporary files as soon as it opens them,
// so only the creation shows.
struct TempFileWatch {
    zub_base::testing::TempDir dir { "zub-temp-files" };
    char* previous = sqlite3_temp_directory;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int watch = -1;

    TempFileWatch()
    {
        sqlite3_temp_directory = sqlite3_mprintf("%s", dir.path().c_str());
        if (fd >= 0)
            watch = inotify_add_watch(fd, dir.path().c_str(), IN_CREATE);
    }
    ~TempFileWatch()
    {
        sqlite3_free(sqlite3_temp_directory);
        sqlite3_temp_directory = previous;
        if (fd >= 0)
            close(fd);
    }
    TempFileWatch(const TempFileWatch&) = delete;
    TempFileWatch& operator=(const TempFileWatch&) = delete;

    // Without a watch no creation could show: a test asserts this first.
    bool watching() const { return watch >= 0; }

    // Whether a file was created since the last call.
    bool created()
    {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (read(fd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }
};

} // namespace test_support
