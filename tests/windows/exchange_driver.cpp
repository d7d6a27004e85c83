// The whole exchange on Windows itself, for a Windows host's CTest (and,
// here, under Wine): Server.exe on a free port, three Client.exe against
// it, a raw Windows Sockets peer that sends a wrong greeting, and a refused
// port; every program's output compared byte for byte, CR LF line ends and
// all, and every exit status.
//
//   exchange_driver SERVER.EXE CLIENT.EXE
#include <cstdio>
#include <string>
#include <vector>

#include <winsock.h>
#include <windows.h>

namespace {

int failures = 0;

void expect(bool holds, const std::string &what, const std::string &seen = "")
{
    if (holds)
        return;
    failures++;
    std::printf("FAILED: %s\n", what.c_str());
    if (!seen.empty())
        std::printf("  seen: [%s]\n", seen.c_str());
}

// A program started with its standard output on a pipe of ours.
struct Started {
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // our end
};

Started start(const std::string &program, const std::string &arguments)
{
    Started started;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!CreatePipe(&started.output, &write_end, &inherit, 0))
        return started;
    SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        started.process = info.hProcess;
        CloseHandle(info.hThread);
    } else {
        std::printf("%s did not start (error %lu)\n", program.c_str(), GetLastError());
    }
    CloseHandle(write_end);
    return started;
}

// Everything the program wrote, once it has ended; its exit status, or -1
// when it did not end within 60 s (it is then ended). The pipe is read as
// it fills, never waited on: a program that hangs cannot hang the driver.
std::string finish(Started &started, int *status)
{
    std::string output;
    char buffer[4096];
    *status = -1;
    for (int waited = 0; waited < 60000;) {
        DWORD available = 0, got = 0;
        bool readable = PeekNamedPipe(started.output, nullptr, 0, nullptr, &available, nullptr) != 0;
        if (readable && available > 0 && ReadFile(started.output, buffer, sizeof buffer, &got, nullptr)) {
            output.append(buffer, got);
            continue;
        }
        if (!readable || WaitForSingleObject(started.process, 0) == WAIT_OBJECT_0) {
            // Ended: what it wrote last is in the pipe already.
            while (PeekNamedPipe(started.output, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
                   ReadFile(started.output, buffer, sizeof buffer, &got, nullptr))
                output.append(buffer, got);
            if (WaitForSingleObject(started.process, 5000) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(started.process, &code);
                *status = static_cast<int>(code);
            }
            break;
        }
        Sleep(10);
        waited += 10;
    }
    if (*status == -1)
        TerminateProcess(started.process, 99);
    CloseHandle(started.output);
    CloseHandle(started.process);
    return output;
}

std::string run(const std::string &program, const std::string &arguments, int *status)
{
    Started started = start(program, arguments);
    if (started.process == nullptr) {
        *status = -1;
        return "[could not start " + program + "]";
    }
    return finish(started, status);
}

struct sockaddr_in loopback(u_short port)
{
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

// A port that nothing is bound to now, below the ephemeral ranges of Linux
// (from 32768) and of Windows (from 49152): a port the system picks for
// port 0 is one that any connection on the machine may take next.
u_short free_port()
{
    static unsigned next = 20000 + GetCurrentProcessId() % 8000;
    for (int tries = 0; tries < 1000; tries++) {
        u_short port = static_cast<u_short>(20000 + next++ % 10000);
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in address = loopback(port);
        bool free = bind(s, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0;
        closesocket(s);
        if (free)
            return port;
    }
    return 0;
}

// Waits until something holds PORT: a bind to it is then refused. A probe
// connection would take one of the server's three. The server may still be
// between its bind and its listen: its first client is refused then, and
// tries again (refused tries take none of the three). False when SERVER
// has ended, as it does when it cannot bind.
bool wait_until_bound(u_short port, const Started &server)
{
    for (int tries = 0; tries < 600 && WaitForSingleObject(server.process, 0) != WAIT_OBJECT_0; tries++) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in address = loopback(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bool taken = bind(s, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0;
        closesocket(s);
        if (taken)
            return WaitForSingleObject(server.process, 0) != WAIT_OBJECT_0;  // not held by another
        Sleep(100);
    }
    return false;
}

// SERVER started on a free port, once it holds it; another port when
// something took the first one before the Server could. Its process is
// null when it never held one.
Started start_server(const std::string &server, u_short *port)
{
    for (int attempt = 0; attempt < 5; attempt++) {
        *port = free_port();
        Started started = start(server, std::to_string(*port));
        if (started.process == nullptr || wait_until_bound(*port, started))
            return started;
        int status = 0;
        std::string out = finish(started, &status);
        std::printf("note: the Server could not hold port %u, another is tried: %s", *port, out.c_str());
    }
    return {};
}

const std::string REFUSED = "Error 10061: cannot connect to server\r\n";

// The first client of a server that is bound: run again while it is
// refused, since the server may not listen yet.
std::string run_first(const std::string &client, const std::string &arguments, int *status)
{
    std::string out;
    for (int tries = 0; tries < 300; tries++) {
        out = run(client, arguments, status);
        if (out != REFUSED)
            break;
        Sleep(100);
    }
    return out;
}

// The same for a raw peer: a socket connected to PORT, with a new socket
// for each try, as a failed connect leaves its socket unfit for another;
// INVALID_SOCKET when it is never taken.
SOCKET connect_first(u_short port)
{
    struct sockaddr_in address = loopback(port);
    for (int tries = 0; tries < 300; tries++) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0)
            return s;
        bool refused = WSAGetLastError() == WSAECONNREFUSED;
        closesocket(s);
        if (!refused)
            break;
        Sleep(100);
    }
    return INVALID_SOCKET;
}

const std::string CONNECTED = "You are connected to the server\r\n";
const std::string ANSWERED = CONNECTED + "server says HELLO CLIENT\r\n";
const std::string ACCEPTED = "Accepted connection from client at 127.0.0.1\r\n";

// The report of a complete run; the wait line's number is one of 0, 1, 2.
bool is_report(const std::string &text)
{
    std::string threads = "Thread 0 terminou: codigo=0\r\nThread 1 terminou: codigo=0\r\n"
                          "Thread 2 terminou: codigo=0\r\nServer is down\r\n";
    for (char last : {'0', '1', '2'}) {
        if (text == std::string("Last thread to finish was thread #") + last + "\r\n" + threads)
            return true;
    }
    return false;
}

void three_clients(const std::string &server, const std::string &client)
{
    u_short port = 0;
    Started started = start_server(server, &port);
    expect(started.process != nullptr, "Server.exe starts and holds its port");
    if (started.process == nullptr)
        return;
    for (int i = 0; i < 3; i++) {
        int status = 0;
        std::string arguments = "127.0.0.1 " + std::to_string(port);
        std::string out = i == 0 ? run_first(client, arguments, &status) : run(client, arguments, &status);
        expect(out == ANSWERED, "client " + std::to_string(i) + " prints the answer", out);
        expect(status == 0, "client " + std::to_string(i) + " ends with status 0");
    }
    int status = 0;
    std::string out = finish(started, &status);
    std::string accepted = ACCEPTED + ACCEPTED + ACCEPTED;
    expect(out.compare(0, accepted.size(), accepted) == 0 && is_report(out.substr(std::min(out.size(), accepted.size()))),
           "the Server reports three clients", out);
    expect(status == 0, "the Server ends with status 0");
}

void complaint(const std::string &server, const std::string &client)
{
    u_short port = 0;
    Started started = start_server(server, &port);
    expect(started.process != nullptr, "Server.exe starts and holds its port");
    if (started.process == nullptr)
        return;
    // A peer of our own, on raw Windows Sockets: a wrong greeting.
    SOCKET peer = connect_first(port);
    expect(peer != INVALID_SOCKET, "the peer connects");
    send(peer, "hello\\x\0", 9, 0);
    char answer[64];
    int got = recv(peer, answer, sizeof answer, 0);
    expect(got == 0, "a wrong greeting gets no answer");
    closesocket(peer);
    for (int i = 0; i < 2; i++) {
        int status = 0;
        expect(run(client, "127.0.0.1 " + std::to_string(port), &status) == ANSWERED, "a good client after it");
    }
    int status = 0;
    std::string out = finish(started, &status);
    std::string head = ACCEPTED + "Application:  client not using expected protocol hello\\x5cx\r\n" + ACCEPTED + ACCEPTED;
    expect(out.compare(0, head.size(), head) == 0 && is_report(out.substr(std::min(out.size(), head.size()))),
           "the complaint, escaped, then the report", out);
    expect(status == 0, "the Server ends with status 0");
}

void refused(const std::string &client)
{
    int status = 0;
    std::string out = run(client, "127.0.0.1 " + std::to_string(free_port()), &status);
    expect(out == REFUSED, "a refused port is reported", out);
    expect(status == 1, "a refused port ends with status 1");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::printf("usage: exchange_driver SERVER.EXE CLIENT.EXE\n");
        return 2;
    }
    WSADATA details;
    if (WSAStartup(MAKEWORD(1, 1), &details) != 0) {
        std::printf("FAILED: no Windows Sockets\n");
        return 1;
    }
    three_clients(argv[1], argv[2]);
    complaint(argv[1], argv[2]);
    refused(argv[2]);
    WSACleanup();
    std::printf("%s\n", failures == 0 ? "exchange: all passed" : "exchange: failures above");
    return failures == 0 ? 0 : 1;
}
