#pragma once
// Takes over std::cout and std::cerr while in scope, so a test can read
// the lines the code printed.

#include <iostream>
#include <sstream>
#include <string>

class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string out() const { return outText.str(); }
    std::string err() const { return errText.str(); }
    // How often text occurs in standard output.
    int countOut(const std::string& text) const;

private:
    std::ostringstream outText;
    std::ostringstream errText;
    std::streambuf* savedOut;
    std::streambuf* savedErr;
};
