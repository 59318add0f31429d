// The installed tree as a user outside the project meets it: `cmake
// --install` of the two libraries into a temporary prefix, a small program
// of someone else's built against it with pkg-config and with
// find_package, and run against the board simulator.
//
// In a sanitizer build the installed libraries carry the sanitizer's
// instrumentation, so the outside programs are built with the same
// -fsanitize flags: a program loading an instrumented library must have the
// sanitizer's runtime linked in first, which is what the flags do.
#include <gtest/gtest.h>

#include "run_program.h"
#include "sim_process.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Splits on any whitespace, so " -I/a  -lx\n" gives "-I/a" and "-lx".
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// ZELT_SANITIZE holds a list separated by commas or spaces; "address,undefined" gives
// -fsanitize=address and -fsanitize=undefined, and a list with no entries gives no flags.
std::vector<std::string> sanitizer_flags()
{
    std::vector<std::string> flags;
    std::string list = ZELT_SANITIZE;
    std::replace(list.begin(), list.end(), ',', ' ');
    for (const std::string& s : words(list))
        flags.push_back("-fsanitize=" + s);
    return flags;
}

// Joins with single spaces, for log messages and for the CMake flag variables.
std::string joined(const std::vector<std::string>& parts)
{
    std::string s;
    for (const std::string& p : parts)
        s += (s.empty() ? "" : " ") + p;
    return s;
}

// One prefix for the whole suite: installing is the slow part.
class Installed : public ::testing::Test {
protected:
    // Installs each of the two components into the same prefix by running cmake --install on the
    // build tree.
    static void SetUpTestSuite()
    {
        // Allocated with new so that it lives across every test of the suite until
        // TearDownTestSuite.
        dir = new zt::TempDir;
        prefix = dir->file("prefix");
        for (const char* component : {"kovra", "devlink"}) {
            const zt::ProgramResult r = zt::run_program(
                CMAKE_COMMAND, {"--install", ZELT_BUILD_DIR, "--prefix", prefix, "--component", component});
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        }
        libdir = prefix + "/" + INSTALL_LIBDIR;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Runs `program` against a simulated board of its own.
    zt::ProgramResult run_against_sim(const std::string& program)
    {
        // Each run gets its own board folder and simulator, so runs do not share state.
        zt::TempDir board;
        kt::SimProcess sim(board.path(), {});
        EXPECT_TRUE(sim.ready());
        zt::ProgramResult r =
            zt::run_program(program, {}, {{"ZELT_XDMA_DIR", board.path()}, {"LD_LIBRARY_PATH", libdir}}, 60000);
        // The simulator is stopped only after the program ends and must exit 0; its output is
        // shown if it does not.
        EXPECT_EQ(sim.stop(), 0) << sim.output();
        return r;
    }

    // Checks kovra_probe's output: exit 0, an empty standard error and exactly three lines of its
    // own.
    static void expect_probe_output(const zt::ProgramResult& r)
    {
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // Its own three lines, and none of the library's: those went to its handler.
        EXPECT_NE(r.out.find("board 0: ZELT XDMA SDR (id=0)\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("received 16384 samples in "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("library messages: "), std::string::npos) << r.out;
        // The count must not be zero, so the handler did receive messages even though none reached
        // standard output.
        EXPECT_EQ(r.out.find("library messages: 0,"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Init:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[SPSC]"), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    }

    static zt::TempDir* dir;
    static std::string prefix;
    static std::string libdir;
};

zt::TempDir* Installed::dir = nullptr;
std::string Installed::prefix;
std::string Installed::libdir;

TEST_F(Installed, TheTreeHoldsBothLibrariesWithVersionsHeadersAndPackageFiles)
{
    const std::string v = ZELT_VERSION;
    // The major version is the text before the first dot.
    const std::string major = v.substr(0, v.find('.'));
    for (const std::string lib : {"kovra", "devlink"}) {
        SCOPED_TRACE(lib);
        for (const std::string& f :
             {libdir + "/lib" + lib + ".a", libdir + "/lib" + lib + ".so.1.0.0", libdir + "/pkgconfig/" + lib + ".pc",
              libdir + "/cmake/" + lib + "/" + lib + "Config.cmake",
              libdir + "/cmake/" + lib + "/" + lib + "ConfigVersion.cmake"})
            EXPECT_TRUE(fs::is_regular_file(f)) << f;
        // The .so.1 link names the fully versioned file, and the plain .so link names the
        // major-version one.
        EXPECT_EQ(fs::read_symlink(libdir + "/lib" + lib + ".so.1").string(), "lib" + lib + ".so." + v);
        EXPECT_EQ(fs::read_symlink(libdir + "/lib" + lib + ".so").string(), "lib" + lib + ".so." + major);

        // -d lists the dynamic section, which holds the soname, and --dyn-syms lists the exported
        // symbols that the next check searches.
        const zt::ProgramResult elf = zt::run_program(READELF, {"-d", "--dyn-syms", "-W", libdir + "/lib" + lib + ".so"});
        ASSERT_EQ(elf.exit_code, 0) << elf.err;
        EXPECT_NE(elf.out.find("Library soname: [lib" + lib + ".so." + major + "]"), std::string::npos) << elf.out;
        // The tree's node-path helper stays inside.
        EXPECT_EQ(elf.out.find(" xdma_node_path"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_regular_file(prefix + "/include/kovra/kovra_api.h"));
    EXPECT_TRUE(fs::is_regular_file(prefix + "/include/devlink/radar_device.h"));
}

// What a program can link to is what the header promises: no internal unit
// of the library becomes an interface by accident.
TEST_F(Installed, TheSharedKovraExportsExactlyTheFunctionsOfItsHeader)
{
    std::ifstream header(prefix + "/include/kovra/kovra_api.h");
    std::stringstream text;
    text << header.rdbuf();
    std::set<std::string> declared;
    // Matches any lowercase identifier followed by optional whitespace and an opening parenthesis;
    // the prefix filter below keeps only the API's names.
    const std::regex function(R"(\b([a-z_][a-z0-9_]*)\s*\()");
    const std::string h = text.str();
    for (std::sregex_iterator it(h.begin(), h.end(), function), end; it != end; ++it) {
        const std::string name = (*it)[1];
        if (name.rfind("kovra_", 0) == 0 || name.rfind("to_", 0) == 0)
            declared.insert(name);
    }
    declared.erase("kovra_log_handler");  // a type of pointer to function
    // Guards against the pattern matching almost nothing, which would make the comparison below
    // meaningless.
    ASSERT_GT(declared.size(), 50u);

    const zt::ProgramResult syms = zt::run_program(READELF, {"--dyn-syms", "-W", libdir + "/libkovra.so"});
    ASSERT_EQ(syms.exit_code, 0) << syms.err;
    std::set<std::string> exported;
    std::istringstream lines(syms.out);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = words(line);
        // Num: Value Size Type Bind Vis Ndx Name
        if (f.size() >= 8 && f[3] == "FUNC" && f[4] == "GLOBAL" && f[6] != "UND")
            exported.insert(f[7]);
    }
    // Set equality fails both on a declared function that is not exported and on an exported one
    // that is not declared.
    EXPECT_EQ(exported, declared);
}

TEST_F(Installed, AProgramBuiltWithPkgConfigRunsAgainstTheSimulator)
{
    // Points pkg-config at the installed .pc files only.
    const std::map<std::string, std::optional<std::string>> env = {{"PKG_CONFIG_PATH", libdir + "/pkgconfig"}};
    const zt::ProgramResult version = zt::run_program(PKG_CONFIG, {"--modversion", "kovra", "devlink"}, env);
    ASSERT_EQ(version.exit_code, 0) << version.err;
    // pkg-config prints one version per line, in the order the modules were asked for.
    EXPECT_EQ(version.out, std::string(ZELT_VERSION) + "\n" + ZELT_VERSION + "\n");

    struct Case {
        const char* package;
        std::string compiler;
        std::string source;
        std::string program;
    } cases[] = {
        {"kovra", C_COMPILER, OUTSIDE_DIR "/kovra_probe.c", dir->file("kovra_probe_pc")},
        {"devlink", CXX_COMPILER, OUTSIDE_DIR "/devlink_probe.cpp", dir->file("devlink_probe_pc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const zt::ProgramResult cflags = zt::run_program(PKG_CONFIG, {"--cflags", c.package}, env);
        const zt::ProgramResult libs = zt::run_program(PKG_CONFIG, {"--libs", c.package}, env);
        ASSERT_EQ(cflags.exit_code, 0) << cflags.err;
        ASSERT_EQ(libs.exit_code, 0) << libs.err;
        // Relative to the .pc file: the tree works wherever it was installed.
        EXPECT_NE(cflags.out.find(libdir + "/pkgconfig/"), std::string::npos) << cflags.out;
        EXPECT_NE(cflags.out.find("/include/" + std::string(c.package)), std::string::npos) << cflags.out;

        // The sanitizer flags go first and the library flags go last, after the source, as linkers
        // resolve libraries in command-line order; devlink's header also needs C++17.
        std::vector<std::string> args = sanitizer_flags();
        if (std::string(c.package) == "devlink")
            args.push_back("-std=c++17");
        for (const std::string& w : words(cflags.out))
            args.push_back(w);
        args.insert(args.end(), {c.source, "-o", c.program});
        for (const std::string& w : words(libs.out))
            args.push_back(w);
        const zt::ProgramResult build = zt::run_program(c.compiler, args, {}, 120000);
        ASSERT_EQ(build.exit_code, 0) << joined(args) << "\n" << build.out << build.err;
    }

    // The kovra probe gets the full output check; the devlink probe must receive its whole
    // 4096-byte buffer.
    expect_probe_output(run_against_sim(dir->file("kovra_probe_pc")));
    const zt::ProgramResult devlink = run_against_sim(dir->file("devlink_probe_pc"));
    EXPECT_EQ(devlink.exit_code, 0) << devlink.out << devlink.err;
    EXPECT_NE(devlink.out.find("received 4096 bytes"), std::string::npos) << devlink.out;
}

TEST_F(Installed, AProgramBuiltWithFindPackageRunsAgainstTheSimulator)
{
    const std::string build = dir->file("outside-build");
    const std::string flags = joined(sanitizer_flags());
    // CMAKE_PREFIX_PATH lets find_package locate the install, and the same compilers and sanitizer
    // flags are used as in the rest of the build.
    const zt::ProgramResult configure = zt::run_program(
        CMAKE_COMMAND,
        {"-S", OUTSIDE_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_C_COMPILER=" C_COMPILER,
         "-DCMAKE_CXX_COMPILER=" CXX_COMPILER, "-DCMAKE_C_FLAGS=" + flags, "-DCMAKE_CXX_FLAGS=" + flags,
         "-DCMAKE_BUILD_TYPE=Debug"},
        {}, 120000);
    ASSERT_EQ(configure.exit_code, 0) << configure.out << configure.err;
    // Configure output must name the kovra version and the package directory it was found in.
    EXPECT_NE(configure.out.find("kovra " ZELT_VERSION " from " + libdir + "/cmake/kovra"), std::string::npos)
        << configure.out;
    const zt::ProgramResult compile = zt::run_program(CMAKE_COMMAND, {"--build", build}, {}, 120000);
    ASSERT_EQ(compile.exit_code, 0) << compile.out << compile.err;

    expect_probe_output(run_against_sim(build + "/kovra_probe"));
    // The statically linked probe must behave the same way as the shared one.
    expect_probe_output(run_against_sim(build + "/kovra_probe_static"));
    const zt::ProgramResult devlink = run_against_sim(build + "/devlink_probe");
    EXPECT_EQ(devlink.exit_code, 0) << devlink.out << devlink.err;
    EXPECT_NE(devlink.out.find("received 4096 bytes"), std::string::npos) << devlink.out;
}

}  // namespace
