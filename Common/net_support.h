// What the client and the server share: the greeting protocol's texts and
// sizes, network start-up, host resolution, the error report line, the
// decimal reading, the bounded receive and the console output.
#pragma once

#include <winsock.h>

// printf-style checking of a format, where the compiler offers it.
#if defined(__GNUC__) || defined(__clang__)
#define PRINTF_LIKE(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define PRINTF_LIKE(format_index, first_argument)
#endif

constexpr char CLIENT_GREETING[] = "HELLO SERVER";
constexpr char SERVER_GREETING[] = "HELLO CLIENT";
constexpr int GREETING_BUFFER_SIZE = 4096;

// Room for a peer's text as shown: every byte may take four.
constexpr int SHOWN_TEXT_SIZE = 4 * GREETING_BUFFER_SIZE + 1;

// Readies standard output for the messages, which reach it as soon as each
// is printed, through a pipe or into a file too (on Windows: binary mode,
// since the console output makes the CR LF line ends itself). Called first
// by each program.
void start_console_output(void);

// Prints one whole message with one write to standard output, so a reader
// never sees part of a line and threads never mix their messages.
void print_message(const char *format, ...) PRINTF_LIKE(1, 2);

// STATUS, or 1 when any message could not be written: a lost log is a
// failed run.
int exit_status(int status);

// Starts the socket layer at version 1.1; 0, or 1 after printing
// "Error %d: Winsock not available\n" with the start-up's own code.
int net_startup(void);

// The host record for a dotted IPv4 address (looked up by address) or a host
// name (looked up by name); NULL with the cause in the last error code.
struct hostent *resolve_host(const char *host);

// Whether ADDRESS has a port other than 0; otherwise false, with the last
// error WSAEADDRNOTAVAIL, as Windows gives when connecting to port 0.
bool port_given(const struct sockaddr_in *address);

// Prints "Error %d: %s\n" with the calling thread's last error code.
void report_error(const char *message);

// The leading decimal value of a text: white space skipped, one optional
// sign, digits on 32 bits with wrap-around; 0 when there are no digits.
int read_decimal(const char *text);

// Clears the GREETING_BUFFER_SIZE bytes of the buffer and receives once into
// it, waiting at most 30 seconds; then it goes on as if the peer had closed
// without sending. Whatever happens, the buffer then holds what arrived, or
// nothing.
void receive_greeting(SOCKET s, char *buffer);

// A received text, up to its first zero byte or the buffer's end, made safe
// for a terminal and a log: each byte outside 0x20-0x7E, and the backslash,
// becomes \xHH. SHOWN has SHOWN_TEXT_SIZE bytes.
void show_peer_text(const char *received, char *shown);
