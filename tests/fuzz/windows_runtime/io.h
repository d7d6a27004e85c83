// A stand-in for the two calls of the Windows C runtime's <io.h> that the
// Windows console output makes, so that it can be built and fuzzed on
// POSIX: the fuzz target records each write.
#pragma once

#define _O_BINARY 0x8000

int _setmode(int fd, int mode);
int _write(int fd, const void *buffer, unsigned int count);
