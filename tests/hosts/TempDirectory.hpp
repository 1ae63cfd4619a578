// A fresh, empty directory for each test, removed afterwards, and a look at what is in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A test reaches the directory through dir, path(), read() and files(); SetUp() must have run
// before they mean anything.
class TempDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id together keep test programs running at the same time out
        // of each other's directories.
        dir = std::filesystem::temp_directory_path() / ("retrace-" + std::string(test->test_suite_name()) + "-" +
                                                        test->name() + "-" + std::to_string(::getpid()));
        // A run that ended before TearDown() may have left files under the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Binary mode keeps every byte as written; a file that can't be opened reads as an empty
    // string.
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The names in the directory, sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so sorting lets tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;
};
