/*
 * Keeps each console write as one string for tests to compare, or refuses it while the fail flag
 * is set.
 */
#include "fake_console.h"

#include "Platform/console_output.h"

namespace fake_console {

std::vector<std::string> writes;
bool fails = false;

namespace {
bool lost = false;
}

void reset()
{
    writes.clear();
    fails = false;
    lost = false;
}

}  // namespace fake_console

void console_start(void) {}

bool console_write(const char *text, std::size_t length)
{
    if (fake_console::fails) {
        // Stays set until reset, even after fails is cleared.
        fake_console::lost = true;
        return false;
    }
    fake_console::writes.emplace_back(text, length);
    return true;
}

bool console_output_lost(void) { return fake_console::lost; }
