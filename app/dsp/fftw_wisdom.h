#pragma once
// FFTW's planning results (its "wisdom") kept from run to run, so measured
// plans cost their planning time once per machine instead of once per start.
//
// The file lives under the user's cache directory: $XDG_CACHE_HOME/zelt/
// when XDG_CACHE_HOME is an absolute path, else $HOME/.cache/zelt/. Only a
// regular file is read (opened without blocking, so a named pipe or a device
// at that name never holds up the start) and only a regular file is replaced
// when saving. A file that is missing, empty, corrupt, unreadable or from another FFTW build
// teaches the planner nothing (FFTW checks it and keeps what it had), so the
// plans are then measured as without it; plans made with the same flags are
// of the same quality either way. Wisdom only chooses among algorithms; it
// never changes what a transform computes.
//
// Thread rules: the functions below take fftwfPlannerMutex() themselves, only
// around FFTW's calls; the file is read and written outside it. Callers must
// not hold it.

#include <string>

// The single-precision wisdom file, or empty when neither XDG_CACHE_HOME nor
// HOME says where the cache is.
std::string fftwfWisdomPath();

// Adds the file's wisdom to the planner's; false when it taught nothing.
bool fftwfImportSavedWisdom();

// The same for the wisdom file at `path`, read under the same rules.
bool fftwfImportWisdomFile(const std::string& path);

// Writes the planner's wisdom to the file when it holds something the file
// does not, creating the directory; a file that cannot be written is left
// alone (false). Another process saving at the same time never leaves a
// half-written file: the new file replaces the old in one rename.
bool fftwfSaveWisdom();
