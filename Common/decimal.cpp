// Decimal numbers as the programs read them from their arguments.
#include "Common/net_support.h"

#include <cstdint>

int read_decimal(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Unsigned, so that too many digits wrap instead of overflowing: 4294967297 reads as 1. A
    // minus sign then turns 1 into 0xffffffff, which is returned as -1.
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}
