/*
 * Makes a new, randomly named folder under the system's temporary folder for one test, and removes
 * it with everything in it when destroyed. The path is kept as UTF-8 bytes and turned back into a
 * filesystem path for removal.
 */
#include "TempDir.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace teedesk::test {

// No mkdtemp here: a random name in the system's temporary folder, tried until one is new.
TempDir::TempDir()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("teedesk-" + std::to_string(random()));
        std::error_code error;
        // False both when the name is taken and on error; either way the next name is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            const std::u8string utf8 = candidate.generic_u8string();
            path_.assign(utf8.begin(), utf8.end());
            return;
        }
    }
    // Reached only after 100 names failed.
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), ignored);
}

} // namespace teedesk::test
