// The escaping of a peer's text: printable ASCII only, and it decodes back
// to the bytes received, up to the first zero or the buffer's end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/net_support.h"
#include "fuzz/model.h"

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // What one receive leaves in the buffer: at most its size, the rest zero.
    char received[GREETING_BUFFER_SIZE] = {};
    std::size_t taken = size < sizeof received ? size : sizeof received;
    std::memcpy(received, data, taken);
    char shown[SHOWN_TEXT_SIZE];
    std::memset(shown, 'X', sizeof shown);
    show_peer_text(received, shown);

    const void *end = std::memchr(shown, '\0', sizeof shown);
    PROPERTY(end != nullptr, "the shown text ends within its room");
    std::string text(shown, static_cast<std::size_t>(static_cast<const char *>(end) - shown));
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); i++) {
        PROPERTY(text[i] >= 0x20 && text[i] <= 0x7e, "only printable ASCII is shown");
        if (text[i] != '\\') {
            decoded += text[i];
            continue;
        }
        PROPERTY(i + 3 < text.size(), "an escape is whole");
        PROPERTY(text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0,
                 "a backslash starts an escape \\xHH");
        decoded += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
        i += 3;
    }
    std::string bytes(received, taken);
    bytes = bytes.substr(0, bytes.find('\0'));
    PROPERTY(decoded == bytes, "the shown text decodes to the bytes up to the first zero");
    PROPERTY(text == model::shown(data, size), "each byte is shown as documented");
    return 0;
}
