#pragma once
// Writing a result file so that it is either complete or not there at all.
//
// The bytes go to a hidden temporary file beside the target (same folder, so
// same file system) and are renamed over the target only once every write
// has succeeded. A failed write, a thrown exception or an early return
// leaves the old target as it was and removes the temporary file. Through a
// symbolic link, the file it points to is the one replaced. A target that
// exists and is not a regular file (a terminal, /dev/null, a pipe) is
// written in place: renaming over it would replace the device itself.
//
// One object is used by one thread.

#include <fstream>
#include <string>

class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when the temporary file could not be made; error() says why.
    bool ok() const { return !writePath_.empty(); }
    int error() const { return error_; }

    // Where the bytes go until commit(): for writers that open the file
    // themselves. Empty when !ok().
    const std::string& writePath() const { return writePath_; }
    // A binary stream on writePath(), opened on first use.
    std::ofstream& stream();

    // Closes the stream and puts the file in place of the target. False (and
    // the target untouched) when a write or the rename failed.
    bool commit();

private:
    std::string target_;     // the file replaced (links followed)
    std::string writePath_;  // the temporary file, or the target itself
    bool inPlace_ = false;
    bool committed_ = false;
    int error_ = 0;
    std::ofstream stream_;
};

// True when both paths name one existing file (same device and inode,
// symbolic links followed), however they are spelt.
bool same_file(const std::string& a, const std::string& b);
