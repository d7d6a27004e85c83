// What the programs send on the wire and print, as the tests expect it.
#pragma once

#include <string>

namespace texts {

using namespace std::string_literals;

// On the wire: each greeting with its zero byte.
const std::string GREETING = "HELLO SERVER\0"s;
const std::string ANSWER = "HELLO CLIENT\0"s;

// The Client's lines.
const std::string CONNECTED = "You are connected to the server\n";
const std::string USAGE = "Usage:\t client1 [hostname] [portno]";
inline std::string server_says(const std::string &shown) { return "server says " + shown + "\n"; }

// The Server's lines.
const std::string ACCEPTED = "Accepted connection from client at 127.0.0.1\n";
const std::string COMPLAINT = "Application:  client not using expected protocol ";
const std::string DOWN = "Server is down\n";
const std::string WAIT_LINE = "Last thread to finish was thread #";
inline std::string complaint(const std::string &shown) { return COMPLAINT + shown + "\n"; }

}  // namespace texts
