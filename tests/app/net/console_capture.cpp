/*
 * Redirects std::cout and std::cerr into string streams for the object's lifetime, restores the
 * saved buffers on destruction, and counts non-overlapping occurrences in captured output.
 */
#include "console_capture.h"

ConsoleCapture::ConsoleCapture()
    : savedOut(std::cout.rdbuf(outText.rdbuf())), savedErr(std::cerr.rdbuf(errText.rdbuf()))
{
}

ConsoleCapture::~ConsoleCapture()
{
    std::cout.rdbuf(savedOut);
    std::cerr.rdbuf(savedErr);
}

int ConsoleCapture::countOut(const std::string& text) const
{
    const std::string all = out();
    int n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++n;
    return n;
}
