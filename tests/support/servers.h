// A server program started on a free port, listening before it is handed
// over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/program.h"

struct StartedServer {
    std::unique_ptr<Program> program;  // nullptr when it did not start
    std::uint16_t port = 0;
    std::string failure;  // then what it printed
};

// Starts PATH on a free port, given to it as PORT_TEXT(port) followed by
// ARGS, its standard output made as OUTPUT says, and waits until it listens.
// Another process may take the port first: then it tries the next one.
StartedServer start_server(const std::string &path, std::string (*port_text)(std::uint16_t),
                           const std::vector<std::string> &args = {}, const std::vector<std::string> &env = {},
                           const OutputPipe &output = {});
