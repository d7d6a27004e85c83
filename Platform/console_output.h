// Standard output for whole messages: the one piece of the console that
// differs between the platforms (Windows ends lines with CR LF).
#pragma once

#include <cstddef>

// Prepares standard output; called once, before the first message.
void console_start(void);
// Writes TEXT, whose lines end in LF, as one write with the platform's line
// ends; false when it could not be written.
bool console_write(const char *text, std::size_t length);
// Whether any message could not be written since the program began.
bool console_output_lost(void);
