/*
 * Starts a server program and returns once it listens, making up to five attempts, each on a fresh
 * port. Only an end whose output tells of a failed bind leads to another attempt; any other
 * failure stops the loop.
 */
#include "support/servers.h"

#include "support/listeners.h"
#include "support/ports.h"

StartedServer start_server(const std::string &path, std::string (*port_text)(std::uint16_t),
                           const std::vector<std::string> &args, const std::vector<std::string> &env,
                           const OutputPipe &output)
{
    StartedServer started;
    for (int attempt = 0; attempt < 5; attempt++) {
        started.port = free_port();
        std::vector<std::string> words = {port_text(started.port)};
        words.insert(words.end(), args.begin(), args.end());
        started.program = std::make_unique<Program>(path, words, env, output);
        // Wine can take seconds to start a program on a loaded machine.
        if (wait_until_listening(started.port, *started.program, started.program->windows() ? 60000 : 10000))
            return started;
        Outcome ended = started.program->finish(5000);
        started.failure = ended.out + "[status " + std::to_string(ended.status) + "; standard error: " + ended.err + "]";
        // Leaves program null for the caller if no attempt follows. failure may remain set from an
        // earlier attempt that a later one made good, so program alone tells success.
        started.program.reset();
        // Another process took the port first: try the next one.
        if (ended.out.find("unable to bind socket") == std::string::npos)
            break;
    }
    return started;
}

