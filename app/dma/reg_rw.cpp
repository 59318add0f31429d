/*
 * Reads and writes 32-bit registers of the board's user node through mmap. read_reg uses one page
 * mapped by init_mmap and kept in file-level state until cleanup_mmap. revalidate_mmap drops that
 * mapping when the node's path now names another file, or one too short. write_reg and reg_rw
 * instead open the node and map only the span around the word on each call, then release both.
 * covers keeps a regular file standing in for a node from being mapped past its end.
 */
#include "reg_rw.h"

#include "node_open.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUserNode = "/dev/xdma0_user";

// The user node held for read_reg, or -1 when none is held.
int read_reg_fd = -1;
// Page mapped by init_mmap, or nullptr when none is mapped. mapped_size is set to one page
// alongside it.
void* mapped_base = nullptr;
uint64_t mapped_size = 0;

uint64_t parse_number(const char* text)
{
    // Base 0 accepts "0x100" as hex and "0100" as octal. Text that does not parse, or a null
    // pointer, gives 0.
    return text ? std::strtoul(text, nullptr, 0) : 0;
}

uint64_t page_size()
{
    return static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// A register file standing in for a node must hold every byte mapped: a load
// beyond the end of a regular file kills the process with SIGBUS, where a
// device node has no end.
bool covers(int fd, uint64_t end)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) >= end;
}

// The page span holding the word at `address`, mapped read-write.
struct WordMapping {
    void* base = MAP_FAILED;
    size_t length = 0;
    uint64_t page_offset = 0;
    volatile uint32_t* word = nullptr;
};

WordMapping map_word(int fd, uint64_t address)
{
    const uint64_t page = page_size();
    WordMapping m;
    // Example with 4096-byte pages: address 0x1234 maps from offset 0x1000 with length 0x238,
    // covering the word's last byte.
    m.page_offset = address & ~(page - 1);
    m.length = (address & (page - 1)) + 4;
    // ENXIO leaves a reason for callers that print strerror, while base stays MAP_FAILED.
    if (!covers(fd, m.page_offset + m.length)) {
        errno = ENXIO;
        return m;
    }
    m.base = mmap(nullptr, m.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(m.page_offset));
    if (m.base != MAP_FAILED)
        m.word = reinterpret_cast<volatile uint32_t*>(static_cast<char*>(m.base) + (address & (page - 1)));
    return m;
}

void unmap_word(const WordMapping& m, uint64_t address)
{
    if (munmap(m.base, m.length) == -1)
        std::fprintf(stderr, "Memory 0x%lx mapped failed: %s.\n", static_cast<unsigned long>(address),
                     std::strerror(errno));
}

}  // namespace

int init_mmap()
{
    if (read_reg_fd == -1) {
        const int fd = open_xdma_node(kUserNode, O_RDWR | O_SYNC);
        if (fd < 0)
            return -errno;
        read_reg_fd = fd;
    }
    // A descriptor and a mapping already in place are reused as they are.
    if (mapped_base)
        return 0;
    mapped_size = page_size();
    void* map = MAP_FAILED;
    // ENXIO stands when the file is too short to map; otherwise errno is taken right after mmap.
    int error = ENXIO;
    if (covers(read_reg_fd, mapped_size)) {
        map = mmap(nullptr, mapped_size, PROT_READ | PROT_WRITE, MAP_SHARED, read_reg_fd, 0);
        error = errno;
    }
    if (map == MAP_FAILED) {
        std::fprintf(stderr, "Memory mapping failed: %s\n", std::strerror(error));
        // The descriptor is closed too, so the next call starts again from the open.
        close(read_reg_fd);
        read_reg_fd = -1;
        return -error;
    }
    mapped_base = map;
    return 0;
}

int read_reg(const char* address)
{
    if (!mapped_base && init_mmap() != 0)
        return -1;
    // The address is folded into the mapped page and down to a 4-byte boundary. With 4096-byte
    // pages, 0x1207 reads offset 0x204.
    const uint64_t offset = parse_number(address) & (mapped_size - 1) & ~uint64_t{3};
    const uint32_t value = *reinterpret_cast<volatile uint32_t*>(static_cast<char*>(mapped_base) + offset);
    // Register values with bit 31 set come back negative.
    return static_cast<int>(value);
}

int write_reg(const char* address, uint32_t value)
{
    const uint64_t target = parse_number(address);
    // Opens the node on each call, independently of read_reg's descriptor and mapping.
    const int fd = open_xdma_node(kUserNode, O_RDWR | O_SYNC);
    if (fd < 0) {
        const int error = errno;
        std::fprintf(stderr, "character device %s opened failed: %s.\n", kUserNode, std::strerror(error));
        return -error;
    }
    std::printf("character device %s opened.\n", kUserNode);
    const WordMapping m = map_word(fd, target);
    if (m.base == MAP_FAILED) {
        std::fprintf(stderr, "Memory 0x%lx mapped failed: %s.\n", static_cast<unsigned long>(target),
                     std::strerror(errno));
        close(fd);
        // A failed mapping returns 1, not a negative errno.
        return 1;
    }
    std::printf("Memory 0x%lx mapped at address %p.\n", static_cast<unsigned long>(m.page_offset), m.base);
    std::printf("Write 32-bits value 0x%08x to 0x%lx (0x%p)\n", value, static_cast<unsigned long>(target),
                static_cast<void*>(const_cast<uint32_t*>(m.word)));
    std::fflush(stdout);
    *m.word = value;
    unmap_word(m, target);
    close(fd);
    return 0;
}

int cleanup_mmap()
{
    if (mapped_base) {
        munmap(mapped_base, mapped_size);
        mapped_base = nullptr;
    }
    if (read_reg_fd >= 0) {
        const int rc = close(read_reg_fd);
        read_reg_fd = -1;
        return rc;
    }
    // -1 when no descriptor was held.
    return -1;
}

int revalidate_mmap()
{
    if (read_reg_fd < 0)
        return 0;
    struct stat held;
    struct stat now;
    // The mapping is kept only when the path still names the same device and inode, and, for a
    // regular file, one that still holds a full page.
    const bool same = fstat(read_reg_fd, &held) == 0 && stat_xdma_node(kUserNode, &now) == 0 &&
                      held.st_dev == now.st_dev && held.st_ino == now.st_ino &&
                      (!S_ISREG(now.st_mode) || static_cast<uint64_t>(now.st_size) >= page_size());
    if (same)
        return 0;
    // The mapping and descriptor are released and 1 is returned. The next read_reg maps the node
    // afresh.
    cleanup_mmap();
    return 1;
}

int reg_rw(int argc, const char* const argv[])
{
    // Fewer than three arguments, or none at all, print the usage and return 1.
    if (argc < 3 || !argv) {
        const char* program = (argc > 0 && argv && argv[0]) ? argv[0] : "reg_rw";
        std::fprintf(stderr,
                     "\nUsage:\t%s <device> <address> [[type] data]\n"
                     "\tdevice  : character device to access\n"
                     "\taddress : memory address to access\n"
                     "\ttype    : access operation type : [b]yte, [h]alfword, [w]ord\n"
                     "\tdata    : data to be written for a write\n\n",
                     program);
        return 1;
    }
    const uint64_t target = parse_number(argv[2]);
    const int fd = open_xdma_node(argv[1], O_RDWR | O_SYNC);
    if (fd < 0)
        return -errno;
    const WordMapping m = map_word(fd, target);
    if (m.base == MAP_FAILED) {
        std::fprintf(stderr, "Memory 0x%lx mapped failed: %s.\n", static_cast<unsigned long>(target),
                     std::strerror(errno));
        close(fd);
        return 1;
    }
    // Without a data argument (argc up to 4), the word is only read. Every access is 32 bits wide.
    if (argc <= 4) {
        const uint32_t value = *m.word;
        (void)value;
    } else {
        // The data argument is parsed like the address and truncated to 32 bits.
        const uint32_t value = static_cast<uint32_t>(parse_number(argv[4]));
        std::printf("Write 32-bits value 0x%08x to 0x%lx (0x%p)\n", value, static_cast<unsigned long>(target),
                    static_cast<void*>(const_cast<uint32_t*>(m.word)));
        std::fflush(stdout);
        *m.word = value;
    }
    unmap_word(m, target);
    close(fd);
    return 0;
}
