// The tests' one way to read the environment: the system's own call on
// Windows, where the UCRT deprecates getenv, and getenv elsewhere.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

// VARIABLE's value; empty when it is unset or empty, which the tests treat
// alike.
inline std::string environment(const char *variable)
{
#ifdef _WIN32
    DWORD size = GetEnvironmentVariableA(variable, nullptr, 0);
    if (size == 0)
        return {};
    std::string value(size, '\0');
    value.resize(GetEnvironmentVariableA(variable, value.data(), size));
    return value;
#else
    const char *value = std::getenv(variable);
    return value != nullptr ? value : "";
#endif
}
