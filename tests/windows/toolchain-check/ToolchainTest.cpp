// GoogleTest as cross-built into the cache, and two things the port leans on: the POSIX threads
// flavour of the compiler, and Japanese file names reaching the system as UTF-16.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

TEST(ToolchainCheck, ThreadsHandAValueOver)
{
    std::mutex mutex;
    std::condition_variable ready;
    int value = 0;
    std::thread producer([&] {
        std::lock_guard lock(mutex);
        value = 42;
        ready.notify_one();
    });
    {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return value != 0; });
    }
    producer.join();
    EXPECT_EQ(value, 42);
}

TEST(ToolchainCheck, JapaneseFileNamesRoundTrip)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::path(u8"ゴルフ場データ");
    const fs::path name(u8"20261212_090000 ラウンド①.csv");
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    {
        std::ofstream out(folder / name, std::ios::binary);
        out << "played";
    }

    std::string listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::u8string utf8 = entry.path().filename().u8string();
        listed.assign(utf8.begin(), utf8.end());
    }
    const std::u8string expected = name.u8string();
    EXPECT_EQ(listed, std::string(expected.begin(), expected.end()));

    std::string text;
    {
        std::ifstream in(folder / name, std::ios::binary);
        in >> text;
    } // Windows refuses to remove a file that is still open
    EXPECT_EQ(text, "played");
    fs::remove_all(folder);
}

} // namespace
