// Any preferences file: reading it never crashes, and a value saved over it
// reads back from the file, whatever the file held before.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <zub_part_preferences/file_store.hpp>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Saving syncs the file: in memory where the system has a memory file system.
    static const fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path())
        / ("preferences-fuzz-" + std::to_string(::getpid()));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    const fs::path file = dir / "preferences.json";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        zub_part_preferences::FileStore store(file);
        (void)store.get("zub.main");
        (void)store.contains("");
        if (!store.stage_set("fuzz.saved", "value") || !store.save())
            std::abort();
    }
    zub_part_preferences::FileStore again(file);
    if (again.get("fuzz.saved") != std::optional<std::string>("value"))
        std::abort();
    return 0;
}
