#pragma once
// Pieces shared by both sides of the UDP coordination: roles, ports, the
// three protocol messages and the socket calls both sides make.
//
// All of it is used from one thread (the window's); nothing here locks.

#include <string>
#include <utility>

enum UDP_Mode {
    MODE_CLIENT = 0,  // slave: answers the master and records on its command
    MODE_SERVER = 1,  // master: announces itself and sends the save command
};

namespace udp {

inline constexpr unsigned short SERVER_PORT = 8888;
inline constexpr unsigned short CLIENT_PORT = 9999;

inline constexpr const char* SERVER_ALIVE = "SERVER_ALIVE";
inline constexpr const char* CLIENT_ALIVE = "CLIENT_ALIVE";
inline constexpr const char* SAVE_COMMAND = "UDP_SaveButton_clicked";

// Largest payload taken from one datagram; longer ones are cut.
inline constexpr int MAX_PAYLOAD = 1023;

// (sender as dotted-decimal text, message); both empty when nothing came.
using Received = std::pair<std::string, std::string>;

// Waits up to timeout_ms (0: does not wait) for one datagram on fd and
// returns it, the message cut at its first NUL and at MAX_PAYLOAD bytes.
// A failed wait prints waitErrorText to standard error, a failed receive
// "select error or recvfrom failed".
Received receiveDatagram(int fd, int timeout_ms, const char* waitErrorText);

// Received text as it may be printed: every byte outside printable ASCII,
// and the backslash, written as \xNN (two lower-case hex digits), so that a
// datagram can neither drive the terminal nor start a line of its own.
std::string printableText(const std::string& text);

// Sends text to address:port; false when the address is not IPv4 text or
// the send failed.
bool sendText(int fd, const std::string& address, unsigned short port, const std::string& text);

// Opens a datagram socket bound to port on all local addresses, broadcast
// enabled on request. Prints the failure ("socket creation failed" or
// "bind failed") to standard error and returns -1 on failure.
int openBoundSocket(unsigned short port, bool broadcast);

}  // namespace udp

// The platform needs no network start-up: returns 0.
int udp_init();
// Closes a socket descriptor.
void udp_close(int fd);
// Nothing to release on this platform.
void udp_cleanup();
