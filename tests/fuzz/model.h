// Plain models of what the programs do with outside input, written from
// their documented rules and independently of the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace model {

// A peer's text as the programs show it: the bytes up to the first zero,
// at most LIMIT of them, each outside 0x20-0x7E and the backslash as \xHH.
inline std::string shown(const std::uint8_t *data, std::size_t size, std::size_t limit = 4096)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size && i < limit && data[i] != 0; i++) {
        unsigned byte = data[i];
        if (byte >= 0x20 && byte <= 0x7e && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            text += "\\x";
            text += hex[byte / 16];
            text += hex[byte % 16];
        }
    }
    return text;
}

}  // namespace model

// Stops the run with MESSAGE when a property does not hold: libFuzzer then
// keeps the input that broke it.
#define PROPERTY(condition, message)                                                      \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", message, __FILE__, __LINE__); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)
