#pragma once
// The subcommands of zelt-file. Each returns the exit status (0 done, 2 bad
// input, 1 an input/output failure) after printing one error line on failure.

#include "options.h"

int runDivide(const FileOptions& o);
int runDivideFolder(const FileOptions& o);
int runMerge(const FileOptions& o);
int runChannel(const FileOptions& o);
int runPack(const FileOptions& o);
int runTxPackage(const FileOptions& o);
int runDescribe(const FileOptions& o);
int runSigmf(const FileOptions& o);
// Lines of describe for the SigMF metadata beside `dataPath`; nothing when
// there is none.
void printMetadata(const std::string& dataPath);

// Prints "zelt-file: <message>" on standard error and returns `code`.
int fail(int code, const std::string& message);
