// The Windows console's conversion, built on POSIX against a stand-in for
// the C runtime: the bytes written are the text with each LF made CR LF,
// in one write for a message that fits one, and in writes filled to the
// last byte otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/console_output.h"
#include "fuzz/model.h"

namespace {

constexpr std::size_t MOST_IN_ONE_WRITE = 1 << 16;
std::vector<std::string> writes;

}  // namespace

int _setmode(int, int) { return 0; }

int _write(int fd, const void *buffer, unsigned int count)
{
    PROPERTY(fd == 1, "writes go to standard output");
    writes.emplace_back(static_cast<const char *>(buffer), count);
    return static_cast<int>(count);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first three bytes give the message's length, up to three writes'
    // worth; the rest is the pattern it repeats.
    if (size < 3)
        return 0;
    std::size_t length = (std::size_t(data[0]) << 16 | std::size_t(data[1]) << 8 | data[2]) % (3 * MOST_IN_ONE_WRITE + 1);
    std::string pattern(reinterpret_cast<const char *>(data + 3), size - 3);
    if (pattern.empty())
        pattern = "a";
    std::string text;
    while (text.size() < length)
        text += pattern;
    text.resize(length);

    std::string expected;
    for (char c : text) {
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    writes.clear();
    PROPERTY(console_write(text.data(), text.size()), "the message is written");
    std::string written;
    for (const std::string &one : writes) {
        PROPERTY(!one.empty() && one.size() <= MOST_IN_ONE_WRITE, "each write holds what one write may");
        written += one;
    }
    PROPERTY(written == expected, "the text with each LF made CR LF");
    if (expected.size() <= MOST_IN_ONE_WRITE)
        PROPERTY(writes.size() == (expected.empty() ? 0u : 1u), "a message that fits is one write");
    for (std::size_t i = 0; i + 1 < writes.size(); i++)
        PROPERTY(writes[i].size() + 1 >= MOST_IN_ONE_WRITE, "a write is full but for a line end that did not fit");
    return 0;
}
