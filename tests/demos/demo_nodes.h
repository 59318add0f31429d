/*
 * DemoNodes keeps a temporary folder for board 0's nodes and runs a demo program with
 * ZELT_XDMA_DIR pointing at it. The constructor creates the three nodes empty, unless told not to.
 * A test fills a node with write before run, then can check a node's bytes with read.
 */
#pragma once
// A folder of plain files standing in for board 0's nodes, passed to the
// demos through ZELT_XDMA_DIR.

#include "run_program.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class DemoNodes {
public:
    // with_nodes set to false leaves the folder empty, so a demo finds no device at all.
    explicit DemoNodes(bool with_nodes = true)
    {
        if (with_nodes)
            for (const char* n : {"xdma0_c2h_0", "xdma0_h2c_0", "xdma0_user"})
                write(n, {});
    }

    // trunc replaces any earlier content; an empty vector leaves an empty file.
    void write(const std::string& node, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(dir_.file(node), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& node) const
    {
        std::ifstream in(dir_.file(node), std::ios::binary);
        // Reads the whole node; a node that cannot be opened gives an empty vector.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    zt::ProgramResult run(const char* program, const std::vector<std::string>& args) const
    {
        return zt::run_program(program, args, {{"ZELT_XDMA_DIR", dir_.path()}});
    }

private:
    // The folder lasts as long as this object, so every run must happen while it lives.
    zt::TempDir dir_;
};
