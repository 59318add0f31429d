#pragma once
// Concatenation of numbered block files.

#include <string>

// Every regular file of `folder` whose name starts with "output_", in the
// order of the number between the last underscore and the last full stop
// (files without such a number first), copied into `output`. A member that
// cannot be opened is reported and skipped. Reports on standard output,
// standard error and the Qt debug stream.
void merge_files(const std::string& folder, const std::string& output);

// The same, telling the caller how it ended. The output is written under a
// temporary name and put in place only when the merge is complete, so a
// failure leaves an earlier file of that name as it was. An output that is
// one of the members is refused before anything is written.
enum class MergeStatus {
    Done,
    FolderUnreadable,
    OutputIsMember,   // `member` names it
    OutputFailed,     // the output cannot be created
    MemberUnreadable, // `member` names it; only when skipping is not allowed
    WriteFailed,
};
enum class UnreadableMember { Skip, Fail };
struct MergeOutcome {
    MergeStatus status = MergeStatus::Done;
    int merged = 0;
    std::string member;  // path of the member the status is about
    int error = 0;       // errno of a member that could not be opened
};
MergeOutcome merge_numbered_files(const std::string& folder, const std::string& output,
                                  UnreadableMember policy);
