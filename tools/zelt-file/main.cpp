// zelt-file: the file-processing library of varnex from the shell.

#include "commands.h"
#include "options.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

#include <unistd.h>

// Parses the options, prints the usage for help, moves into -C DIR, then dispatches by command
// name. Parsing has already refused unknown names, so the last branch is describe.
int main(int argc, char** argv)
{
    FileOptions options;
    std::string error;
    if (!parseFileOptions(argc, argv, options, error))
        return fail(2, error + " (zelt-file --help for usage)");
    if (options.help) {
        std::cout << fileUsage();
        return 0;
    }
    // The library names its folders relative to the working directory.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0)
        return fail(2, options.dir + ": " + std::strerror(errno));

    try {
        const std::string& c = options.command;
        if (c == "divide")
            return runDivide(options);
        if (c == "divide-folder")
            return runDivideFolder(options);
        if (c == "merge")
            return runMerge(options);
        if (c == "channel")
            return runChannel(options);
        if (c == "pack")
            return runPack(options);
        if (c == "txpkg")
            return runTxPackage(options);
        if (c == "sigmf")
            return runSigmf(options);
        return runDescribe(options);
    } catch (const std::exception& e) {
        return fail(1, std::string("failed: ") + e.what());
    }
}
