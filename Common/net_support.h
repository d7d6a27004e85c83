// What the client and the server share: the greeting protocol's texts and
// sizes, network start-up, host resolution, the error report line and the
// decimal reading.
#pragma once

#include "Platform/sockets.h"

constexpr char CLIENT_GREETING[] = "HELLO SERVER";
constexpr char SERVER_GREETING[] = "HELLO CLIENT";
constexpr int GREETING_BUFFER_SIZE = 4096;

// How long either side waits in its one receive before it goes on as if the
// peer had closed without sending. A test build may set a shorter bound.
#ifndef RECEIVE_TIMEOUT_SECONDS
#define RECEIVE_TIMEOUT_SECONDS 30
#endif

// Makes every message reach standard output as soon as it is printed, as on
// a console, also through a pipe or into a file. Called first by each program.
void unbuffer_output(void);

// Starts the socket layer at version 1.1; 0, or 1 after printing
// "Error %d: Winsock not available\n" with the start-up's own code.
int net_startup(void);

// The host record for a dotted IPv4 address (looked up by address) or a host
// name (looked up by name); NULL with the cause in the last error code.
struct hostent *resolve_host(const char *host);

// Prints "Error %d: %s\n" with the calling thread's last error code.
void report_error(const char *message);

// The leading decimal value of a text: white space skipped, one optional
// sign, digits on 32 bits with wrap-around; 0 when there are no digits.
int read_decimal(const char *text);

// Clears the GREETING_BUFFER_SIZE bytes of the buffer and receives once into
// it, waiting at most RECEIVE_TIMEOUT_SECONDS. Whatever happens, the buffer
// then holds what arrived, or nothing.
void receive_greeting(SOCKET s, char *buffer);
