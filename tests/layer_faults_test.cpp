// How the POSIX layer answers when a call of the system under it fails: the
// test build's fault points make one call fail with a chosen errno value,
// and each row says what the caller then sees. The faults of a row are
// asked for in this process and taken back after it.
#include <winsock.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/console_output.h"
#include "Platform/posix/fault_points.h"
#include "layer_faults_resolvers.h"
#include "layer_fixture.h"
#include "support/case_name.h"

namespace {

class Faults;
struct FaultCase {
    const char *name;
    const char *faults;  // as PLATFORM_FAULTS has them
    int (*call)(Faults &);  // 0 for success, -1 for the call's failure result, or the result itself
    int result;
    int code;  // the last error after the call; 0: not looked at
};

class Faults : public SocketLayer, public testing::WithParamInterface<FaultCase> {
public:
    using SocketLayer::address;
    using SocketLayer::client;
    using SocketLayer::connect_client;
    using SocketLayer::listen_on_loopback;
    using SocketLayer::listener;

    void TearDown() override
    {
        winsock_layer::set_faults("");
        winsock_layer::set_resolver(nullptr);
        SocketLayer::TearDown();
    }

    // Connects a new client to the listener; the connect's result.
    int connect_new_client()
    {
        listen_on_loopback();
        client = socket(AF_INET, SOCK_STREAM, 0);
        return connect(client, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    }
    // The same with FAULTS set once the listener is up, so that they count
    // the connect's own calls alone.
    int connect_new_client_with(const char *faults)
    {
        listen_on_loopback();
        client = socket(AF_INET, SOCK_STREAM, 0);
        winsock_layer::set_faults(faults);
        return connect(client, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    }

    // The server's side of a connection on which the client has sent a byte.
    SOCKET connection_with_a_byte()
    {
        connect_client();
        SOCKET connection = accept(listener, nullptr, nullptr);
        send(client, "x", 1, 0);
        return connection;
    }

    // The same, with a receive bound of a minute.
    SOCKET bound_connection_with_a_byte()
    {
        SOCKET connection = connection_with_a_byte();
        DWORD bound = 60000;
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
        return connection;
    }

    // A new socket of the layer's.
    SOCKET fresh() { return socket(AF_INET, SOCK_STREAM, 0); }
    // 127.0.0.1 at a port the system chooses, in ADDRESS.
    struct sockaddr *loopback()
    {
        address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        return reinterpret_cast<struct sockaddr *>(&address);
    }

    // What console_write gives for TEXT with standard output on a pipe, and
    // what came through.
    bool write_to_pipe(const std::string &text)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return false;
        int saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        bool written = console_write(text.data(), text.size());
        dup2(saved, STDOUT_FILENO);
        close(saved);
        close(ends[1]);
        char room[64] = {};
        piped.assign(room, static_cast<std::size_t>(std::max<ssize_t>(read(ends[0], room, sizeof room), 0)));
        close(ends[0]);
        return written;
    }

    // A socket made with standard input closed, which the layer must move
    // above the standard streams.
    SOCKET socket_without_standard_input()
    {
        int saved = dup(STDIN_FILENO);
        close(STDIN_FILENO);
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        int code = WSAGetLastError();
        dup2(saved, STDIN_FILENO);
        close(saved);
        WSASetLastError(code);
        return s;
    }

    std::string piped;
    char buffer[16] = {};
};

DWORD WINAPI does_nothing(LPVOID) { return 0; }

// The loopback record looked up by address, through RESOLVER.
int look_up_through(winsock_layer::Resolver resolver)
{
    winsock_layer::set_resolver(resolver);
    auto loopback = inet_addr("127.0.0.1");
    return failed(gethostbyaddr(reinterpret_cast<const char *>(&loopback), 4, AF_INET));
}

// A connection that the first accept is failed for, with FAULTS, and that the
// accept then takes all the same.
FaultCase accept_goes_on(const char *name, const char *faults)
{
    return FaultCase{name, faults, [](Faults &c) {
                         c.connect_client();
                         return failed(accept(c.listener, nullptr, nullptr));
                     }, 0, 0};
}

TEST_P(Faults, AnswerAsTheCallerExpects)
{
    const FaultCase &row = GetParam();
    winsock_layer::set_faults(row.faults);
    expect_row(row, *this);
}

INSTANTIATE_TEST_SUITE_P(
    SystemCalls, Faults,
    testing::Values(
        // Words that name no call fail none: no number of the call, one that
        // is not a number, below 0 or past INT_MAX (each of the last two
        // would name the first call if cut to an int).
        FaultCase{"FaultsThatNameNoCall",
                  "posix.socket posix.socket: posix.socket:x posix.socket:-4294967295 posix.socket:4294967297",
                  [](Faults &) { return failed(socket(AF_INET, SOCK_STREAM, 0)); }, 0, 0},
        // Making sockets.
        FaultCase{"SocketsRunOut", "posix.socket:1:EMFILE", [](Faults &) { return failed(socket(AF_INET, SOCK_STREAM, 0)); },
                  -1, WSAEMFILE},
        // Faults set anew count the calls from the first again.
        FaultCase{"NewFaultsCountCallsFromTheFirst", "posix.socket:1:EMFILE", [](Faults &) {
                      closesocket(socket(AF_INET, SOCK_STREAM, 0));
                      winsock_layer::set_faults("posix.socket:1:EMFILE");
                      return failed(socket(AF_INET, SOCK_STREAM, 0));
                  }, -1, WSAEMFILE},
        FaultCase{"NoRoomAboveTheStandardStreams", "posix.fcntl:1:EMFILE",
                  [](Faults &c) { return failed(c.socket_without_standard_input()); }, -1, WSAEMFILE},
        FaultCase{"BindCannotLetThePortBeReused", "posix.setsockopt:1:ENOBUFS", [](Faults &c) {
                      c.address.sin_family = AF_INET;
                      c.address.sin_addr.s_addr = inet_addr("127.0.0.1");
                      return bind(socket(AF_INET, SOCK_STREAM, 0), reinterpret_cast<struct sockaddr *>(&c.address),
                                  sizeof c.address);
                  }, SOCKET_ERROR, WSAENOBUFS},
        FaultCase{"BindFails", "posix.bind:1:EADDRINUSE", [](Faults &c) { return bind(c.fresh(), c.loopback(), sizeof c.address); },
                  SOCKET_ERROR, WSAEADDRINUSE},
        FaultCase{"ListenFails", "posix.listen:1:EADDRINUSE", [](Faults &c) {
                      SOCKET s = c.fresh();
                      bind(s, c.loopback(), sizeof c.address);
                      return listen(s, 5);
                  }, SOCKET_ERROR, WSAEADDRINUSE},
        // An errno by its number works as by its name; a name not known is
        // the call's usual code.
        FaultCase{"ErrnoByNumber", "posix.socket:1:24", [](Faults &) { return failed(socket(AF_INET, SOCK_STREAM, 0)); },
                  -1, WSAEMFILE},
        FaultCase{"ErrnoOfAnUnknownName", "posix.socket:1:ENOSUCHCODE",
                  [](Faults &) { return failed(socket(AF_INET, SOCK_STREAM, 0)); }, -1, WSAEMFILE},
        FaultCase{"ListenCannotReadItsAddress", "posix.getsockname:1:ENOBUFS",
                  [](Faults &) { return listen(socket(AF_INET, SOCK_STREAM, 0), 5); }, SOCKET_ERROR, WSAENOBUFS},
        // Accepting.
        FaultCase{"AcceptRunsOutOfDescriptors", "posix.accept4:1:EMFILE", [](Faults &c) {
                      c.connect_client();
                      return failed(accept(c.listener, nullptr, nullptr));
                  }, -1, WSAEMFILE},
        accept_goes_on("AcceptGoesOnAfterASignal", "posix.accept4:1:EINTR"),
        // Each failure that Linux's accept(2) asks the caller to retry, for a
        // connection that failed before it was taken, is passed over.
        accept_goes_on("AcceptGoesOnAfterEPROTO", "posix.accept4:1:EPROTO"),
        accept_goes_on("AcceptGoesOnAfterENETDOWN", "posix.accept4:1:ENETDOWN"),
        accept_goes_on("AcceptGoesOnAfterENOPROTOOPT", "posix.accept4:1:ENOPROTOOPT"),
        accept_goes_on("AcceptGoesOnAfterEHOSTDOWN", "posix.accept4:1:EHOSTDOWN"),
        accept_goes_on("AcceptGoesOnAfterENONET", "posix.accept4:1:ENONET"),
        accept_goes_on("AcceptGoesOnAfterEHOSTUNREACH", "posix.accept4:1:EHOSTUNREACH"),
        accept_goes_on("AcceptGoesOnAfterEOPNOTSUPP", "posix.accept4:1:EOPNOTSUPP"),
        accept_goes_on("AcceptGoesOnAfterENETUNREACH", "posix.accept4:1:ENETUNREACH"),
        FaultCase{"AcceptTakesAConnectionWhoseStateItCannotRead", "posix.getsockopt:1:ENOBUFS", [](Faults &c) {
                      c.connect_client();
                      return failed(accept(c.listener, nullptr, nullptr));
                  }, 0, 0},
        // Connecting: a signal leaves the connection going on, and the
        // layer waits for its outcome.
        FaultCase{"ConnectFinishesAfterASignal", "posix.connect:1:EINTR", [](Faults &c) { return c.connect_new_client(); },
                  0, 0},
        FaultCase{"ConnectWaitsOnAfterASecondSignal", "posix.connect:1:EINTR posix.poll:1:EINTR",
                  [](Faults &c) { return c.connect_new_client(); }, 0, 0},
        FaultCase{"ConnectCannotWaitForItsOutcome", "posix.connect:1:EINTR posix.poll:1:ENOMEM",
                  [](Faults &c) { return c.connect_new_client(); }, SOCKET_ERROR, WSAENOBUFS},
        // A connection whose own end cannot be read is taken for one to a
        // peer: only a connection known to be to itself is refused.
        FaultCase{"ConnectCannotReadItsOwnEnd", "",
                  [](Faults &c) { return c.connect_new_client_with("posix.getsockname:1:ENOBUFS"); }, 0, 0},
        // The test build's landing on itself needs its bind; without it the
        // connect fails as that bind did.
        FaultCase{"ConnectCannotLandOnItself", "", [](Faults &c) {
                      return c.connect_new_client_with("posix.connect-itself:1 posix.bind:1:EACCES");
                  }, SOCKET_ERROR, WSAEACCES},
        FaultCase{"ConnectCannotReadItsOutcome", "posix.connect:1:EINTR posix.getsockopt:1:ENOBUFS",
                  [](Faults &c) { return c.connect_new_client(); }, SOCKET_ERROR, WSAENOBUFS},
        // Sending and receiving.
        FaultCase{"SendGoesOnAfterASignal", "posix.send:1:EINTR", [](Faults &c) {
                      c.connect_client();
                      return send(c.client, "x", 1, 0);
                  }, 1, 0},
        FaultCase{"SendRunsOutOfTime", "posix.send:1:EAGAIN", [](Faults &c) {
                      c.connect_client();
                      return send(c.client, "x", 1, 0);
                  }, SOCKET_ERROR, WSAETIMEDOUT},
        FaultCase{"ReceiveGoesOnAfterASignal", "posix.recv:1:EINTR",
                  [](Faults &c) { return recv(c.connection_with_a_byte(), c.buffer, 1, 0); }, 1, 0},
        FaultCase{"ReceiveFails", "posix.recv:1:ECONNRESET",
                  [](Faults &c) { return recv(c.connection_with_a_byte(), c.buffer, 1, 0); }, SOCKET_ERROR,
                  WSAECONNRESET},
        FaultCase{"BoundReceiveGoesOnAfterASignalInItsWait", "posix.poll:1:EINTR",
                  [](Faults &c) { return recv(c.bound_connection_with_a_byte(), c.buffer, 1, 0); }, 1, 0},
        FaultCase{"BoundReceiveWaitsAgainWhenNothingCame", "posix.recv:1:EAGAIN",
                  [](Faults &c) { return recv(c.bound_connection_with_a_byte(), c.buffer, 1, 0); }, 1, 0},
        FaultCase{"BoundReceiveCannotWait", "posix.poll:1:ENOMEM",
                  [](Faults &c) { return recv(c.bound_connection_with_a_byte(), c.buffer, 1, 0); }, SOCKET_ERROR, WSAENOBUFS},
        FaultCase{"SendTimeOutCannotBeSet", "posix.setsockopt:1:ENOBUFS", [](Faults &) {
                      DWORD bound = 100;
                      return setsockopt(socket(AF_INET, SOCK_STREAM, 0), SOL_SOCKET, SO_SNDTIMEO,
                                        reinterpret_cast<const char *>(&bound), sizeof bound);
                  }, SOCKET_ERROR, WSAENOBUFS},
        // Lookups.
        FaultCase{"NoMemoryForALargeRecord", "posix.realloc:1:ENOMEM",
                  [](Faults &) { return look_up_through(fits_in_16_kib); }, -1, WSAENOBUFS},
        FaultCase{"ALargeRecordOnceMemoryIsBack", "posix.realloc:1:ENOMEM",
                  [](Faults &) { return look_up_through(fits_in_16_kib) == -1 ? look_up_through(fits_in_16_kib) : 1; },
                  0, 0},
        // A record is never given more than 1 GiB.
        FaultCase{"ARecordThatNeverFits", "", [](Faults &) {
                      largest_room = 0;
                      int result = look_up_through(never_fits);
                      return largest_room <= std::size_t(1) << 30 ? result : 1;
                  }, -1, WSAENOBUFS},
        FaultCase{"NoRecord", "", [](Faults &) { return look_up_through(finds_nothing); }, -1, WSAHOST_NOT_FOUND},
        FaultCase{"ARecordOfAnotherFamily", "", [](Faults &) { return look_up_through(of_another_family); }, -1,
                  WSANO_DATA},
        FaultCase{"ARecordWithoutAnAddressList", "", [](Faults &) { return look_up_through(without_address_list); },
                  -1, WSANO_DATA},
        FaultCase{"OwnNameUnreadableForALookup", "posix.gethostname:1:ENAMETOOLONG",
                  [](Faults &) { return failed(gethostbyname("")); }, -1, WSANO_RECOVERY},
        FaultCase{"OwnNameUnreadable", "posix.gethostname:1:ENAMETOOLONG",
                  [](Faults &c) { return gethostname(c.buffer, static_cast<int>(sizeof c.buffer)); }, SOCKET_ERROR,
                  WSAEFAULT},
        // Threads.
        FaultCase{"ThreadsRunOut", "posix.pthread_create:1:EAGAIN",
                  [](Faults &) { return CreateThread(NULL, 0, does_nothing, NULL, 0, NULL) == NULL ? -1 : 0; }, -1,
                  ERROR_NOT_ENOUGH_MEMORY},
        FaultCase{"ThreadRefused", "posix.pthread_create:1:EINVAL",
                  [](Faults &) { return CreateThread(NULL, 0, does_nothing, NULL, 0, NULL) == NULL ? -1 : 0; }, -1,
                  ERROR_INVALID_PARAMETER},
        // Console output: a signal is no loss; a full non-blocking output
        // that cannot be waited on is.
        FaultCase{"ConsoleWritesOnAfterASignal", "posix.write:1:EINTR",
                  [](Faults &c) { return c.write_to_pipe("ab") && c.piped == "ab" ? 0 : -1; }, 0, 0},
        FaultCase{"ConsoleCannotWaitForRoom", "posix.write:1:EAGAIN posix.poll:1:EBADF",
                  [](Faults &c) { return c.write_to_pipe("ab") || !console_output_lost() ? 0 : -1; }, -1, 0},
        FaultCase{"ConsoleWaitsOnAfterASignal", "posix.write:1:EAGAIN posix.poll:1:EINTR",
                  [](Faults &c) { return c.write_to_pipe("ab") && c.piped == "ab" ? 0 : -1; }, 0, 0}),
    CaseName());

}  // namespace
