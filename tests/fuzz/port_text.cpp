// The port text: the low 16 bits of its leading decimal value, against a
// model of the documented rule (blanks, one sign, digits, 32-bit wrap).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/net_support.h"
#include "fuzz/model.h"

namespace {

// The rule as the manual pages state it, with arithmetic modulo 2^32.
std::uint32_t documented_value(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\v' ||
                               text[i] == '\f' || text[i] == '\r'))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        value = (value * 10 + static_cast<std::uint64_t>(text[i] - '0')) % (std::uint64_t(1) << 32);
    if (negative)
        value = ((std::uint64_t(1) << 32) - value) % (std::uint64_t(1) << 32);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An argument is a C string: it ends at its first zero byte.
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.substr(0, text.find('\0'));

    std::uint32_t expected = documented_value(text);
    int value = read_decimal(text.c_str());
    PROPERTY(static_cast<std::uint32_t>(value) == expected, "the leading decimal value");
    auto port = static_cast<u_short>(value);
    PROPERTY(port == (expected & 0xffff), "the port is the value's low 16 bits");
    return 0;
}
