// A Windows program that begins a GoogleTest run and ends with status 0
// without its closing line, as a test program that crashed under Wine can:
// the runner (tests/wine_run.sh) must fail it.
#include <cstdio>

int main()
{
    std::printf("[==========] Running 1 test from 1 test suite.\n");
    return 0;
}
