// A recording stand-in for the console output, for tests that look at each
// message the programs print.
#pragma once

#include <string>
#include <vector>

namespace fake_console {

extern std::vector<std::string> writes;  // each console write, whole
extern bool fails;                       // console writes fail

void reset();

}  // namespace fake_console
