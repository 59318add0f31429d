#pragma once
// A folder of plain files (or pipes) standing in for the nodes of board 0,
// reached as "/dev/xdma0..." through ZELT_XDMA_DIR while the fixture lives.

#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

class NodeDirTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("ZELT_XDMA_DIR", dir_.path().c_str(), 1); }
    void TearDown() override { unsetenv("ZELT_XDMA_DIR"); }

    void make_file(const std::string& node, const std::vector<uint8_t>& bytes = {})
    {
        std::ofstream out(dir_.file(node), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void make_fifo(const std::string& node) { ASSERT_EQ(mkfifo(dir_.file(node).c_str(), 0600), 0); }
    void make_all_files()
    {
        make_file("xdma0_c2h_0");
        make_file("xdma0_h2c_0");
        make_file("xdma0_user", std::vector<uint8_t>(4096, 0));
    }
    std::vector<uint8_t> contents(const std::string& node) const
    {
        std::ifstream in(dir_.file(node), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string path(const std::string& node) const { return dir_.file(node); }

    // Descriptors this process holds, to see that nothing leaks or is closed
    // twice.
    static int open_descriptors()
    {
        int n = 0;
        if (DIR* d = opendir("/proc/self/fd")) {
            while (readdir(d))
                ++n;
            closedir(d);
        }
        return n;
    }

    zt::TempDir dir_;
};
