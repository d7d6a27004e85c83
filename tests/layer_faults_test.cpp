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
// Each row is values: the faults (as PLATFORM_FAULTS has them), the kind of
// call, which the fixture makes once its setup is done and the faults are
// set, what it gives and the last error after it.
struct FaultCase {
    const char *name;
    const char *faults;
    int (Faults::*call)();  // 0 for success, -1 for the call's failure result, or the result itself
    int result;
    int code;  // 0: not looked at
    winsock_layer::Resolver resolver = nullptr;  // for the lookups, the stand-in that answers
};

class Faults : public SocketLayer, public testing::WithParamInterface<FaultCase> {
public:
    void TearDown() override
    {
        winsock_layer::set_faults("");
        winsock_layer::set_resolver(nullptr);
        SocketLayer::TearDown();
    }

    // The calls of the rows, each after its setup.
    int make_socket()
    {
        arm();
        return failed(socket(AF_INET, SOCK_STREAM, 0));
    }
    // Faults set anew count the calls from the first again.
    int make_socket_after_faults_set_anew()
    {
        arm();
        closesocket(socket(AF_INET, SOCK_STREAM, 0));
        arm();
        return failed(socket(AF_INET, SOCK_STREAM, 0));
    }
    // With standard input closed, the layer must move the socket above the
    // standard streams.
    int make_socket_without_standard_input()
    {
        int saved = dup(STDIN_FILENO);
        close(STDIN_FILENO);
        arm();
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        int code = WSAGetLastError();
        dup2(saved, STDIN_FILENO);
        close(saved);
        WSASetLastError(code);
        return failed(s);
    }
    int bind_to_loopback()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        arm();
        return bind(s, loopback(), sizeof address);
    }
    int listen_unbound()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        arm();
        return listen(s, 5);
    }
    int listen_bound()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        bind(s, loopback(), sizeof address);
        arm();
        return listen(s, 5);
    }
    int accept_a_client()
    {
        connect_client();
        arm();
        return failed(accept(listener, nullptr, nullptr));
    }
    int connect_to_the_listener()
    {
        listen_on_loopback();
        client = socket(AF_INET, SOCK_STREAM, 0);
        arm();
        return connect(client, reinterpret_cast<struct sockaddr *>(&address), sizeof address);
    }
    int send_a_byte()
    {
        connect_client();
        arm();
        return send(client, "x", 1, 0);
    }
    int receive_a_byte() { return receive_from(connection_with_a_byte()); }
    // The same, with a receive bound of a minute.
    int receive_a_byte_within_a_bound()
    {
        SOCKET connection = connection_with_a_byte();
        DWORD bound = 60000;
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
        return receive_from(connection);
    }
    int set_a_send_bound()
    {
        SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
        arm();
        DWORD bound = 100;
        return setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
    }
    // The loopback record looked up by address, through the row's resolver.
    int look_up()
    {
        arm();
        winsock_layer::set_resolver(GetParam().resolver);
        return look_up_loopback();
    }
    // A lookup that failed, then the same again without the faults: 0 when
    // the second finds it.
    int look_up_again()
    {
        if (look_up() != -1)
            return 1;
        winsock_layer::set_faults("");
        return look_up_loopback();
    }
    // A lookup that never gives the record more than 1 GiB of room.
    int look_up_within_a_gib()
    {
        largest_room = 0;
        int result = look_up();
        return largest_room <= std::size_t(1) << 30 ? result : 1;
    }
    int look_up_own_name()
    {
        arm();
        return failed(gethostbyname(""));
    }
    int read_own_name()
    {
        arm();
        return gethostname(buffer, static_cast<int>(sizeof buffer));
    }
    int start_a_thread()
    {
        arm();
        return CreateThread(NULL, 0, does_nothing, NULL, 0, NULL) == NULL ? -1 : 0;
    }
    // Console output of "ab" to a pipe: 0 when it came through whole.
    int write_to_the_console() { return write_to_pipe("ab") && piped == "ab" ? 0 : -1; }
    // -1 when the write failed and the output is counted lost.
    int write_to_the_console_and_lose_it() { return write_to_pipe("ab") || !console_output_lost() ? 0 : -1; }

private:
    // The row's faults, counted from the next call on.
    void arm() { winsock_layer::set_faults(GetParam().faults); }

    struct sockaddr *loopback()
    {
        address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        return reinterpret_cast<struct sockaddr *>(&address);
    }

    // The server's side of a connection on which the client has sent a byte.
    SOCKET connection_with_a_byte()
    {
        connect_client();
        SOCKET connection = accept(listener, nullptr, nullptr);
        send(client, "x", 1, 0);
        return connection;
    }
    int receive_from(SOCKET connection)
    {
        arm();
        return recv(connection, buffer, 1, 0);
    }
    int look_up_loopback()
    {
        auto loopback_address = inet_addr("127.0.0.1");
        return failed(gethostbyaddr(reinterpret_cast<const char *>(&loopback_address), 4, AF_INET));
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
        arm();
        bool written = console_write(text.data(), text.size());
        winsock_layer::set_faults("");
        dup2(saved, STDOUT_FILENO);
        close(saved);
        close(ends[1]);
        char room[64] = {};
        piped.assign(room, static_cast<std::size_t>(std::max<ssize_t>(read(ends[0], room, sizeof room), 0)));
        close(ends[0]);
        return written;
    }

    static DWORD WINAPI does_nothing(LPVOID) { return 0; }

    std::string piped;
    char buffer[16] = {};
};

TEST_P(Faults, AnswerAsTheCallerExpects) { expect_row(GetParam(), *this); }

using F = Faults;

INSTANTIATE_TEST_SUITE_P(
    SystemCalls, Faults,
    testing::Values(
        // Words that name no call fail none: no number of the call, one that
        // is not a number, below 0 or past INT_MAX (each of the last two
        // would name the first call if cut to an int).
        FaultCase{"FaultsThatNameNoCall",
                  "posix.socket posix.socket: posix.socket:x posix.socket:-4294967295 posix.socket:4294967297",
                  &F::make_socket, 0, 0},
        // Making sockets.
        FaultCase{"SocketsRunOut", "posix.socket:1:EMFILE", &F::make_socket, -1, WSAEMFILE},
        FaultCase{"NewFaultsCountCallsFromTheFirst", "posix.socket:1:EMFILE", &F::make_socket_after_faults_set_anew, -1,
                  WSAEMFILE},
        // An errno by its number works as by its name; a name not known is
        // the call's usual code.
        FaultCase{"ErrnoByNumber", "posix.socket:1:105", &F::make_socket, -1, WSAENOBUFS},
        FaultCase{"ErrnoOfAnUnknownName", "posix.socket:1:ENOSUCHCODE", &F::make_socket, -1, WSAEMFILE},
        FaultCase{"NoRoomAboveTheStandardStreams", "posix.fcntl:1:EMFILE", &F::make_socket_without_standard_input, -1,
                  WSAEMFILE},
        // Binding and listening.
        FaultCase{"BindCannotLetThePortBeReused", "posix.setsockopt:1:ENOBUFS", &F::bind_to_loopback, SOCKET_ERROR,
                  WSAENOBUFS},
        FaultCase{"BindFails", "posix.bind:1:EADDRINUSE", &F::bind_to_loopback, SOCKET_ERROR, WSAEADDRINUSE},
        FaultCase{"ListenCannotReadItsAddress", "posix.getsockname:1:ENOBUFS", &F::listen_unbound, SOCKET_ERROR,
                  WSAENOBUFS},
        FaultCase{"ListenFails", "posix.listen:1:EADDRINUSE", &F::listen_bound, SOCKET_ERROR, WSAEADDRINUSE},
        // Accepting. Each failure that Linux's accept(2) asks the caller to
        // retry, for a connection that failed before it was taken, is
        // passed over, as a signal is.
        FaultCase{"AcceptRunsOutOfDescriptors", "posix.accept4:1:EMFILE", &F::accept_a_client, -1, WSAEMFILE},
        FaultCase{"AcceptGoesOnAfterASignal", "posix.accept4:1:EINTR", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterEPROTO", "posix.accept4:1:EPROTO", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterENETDOWN", "posix.accept4:1:ENETDOWN", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterENOPROTOOPT", "posix.accept4:1:ENOPROTOOPT", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterEHOSTDOWN", "posix.accept4:1:EHOSTDOWN", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterENONET", "posix.accept4:1:ENONET", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterEHOSTUNREACH", "posix.accept4:1:EHOSTUNREACH", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterEOPNOTSUPP", "posix.accept4:1:EOPNOTSUPP", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptGoesOnAfterENETUNREACH", "posix.accept4:1:ENETUNREACH", &F::accept_a_client, 0, 0},
        FaultCase{"AcceptTakesAConnectionWhoseStateItCannotRead", "posix.getsockopt:1:ENOBUFS", &F::accept_a_client, 0,
                  0},
        // Connecting: a signal leaves the connection going on, and the
        // layer waits for its outcome. A connection whose own end cannot be
        // read is taken for one to a peer: only one known to be to itself
        // is refused. The test build's landing on itself needs its bind.
        FaultCase{"ConnectFinishesAfterASignal", "posix.connect:1:EINTR", &F::connect_to_the_listener, 0, 0},
        FaultCase{"ConnectWaitsOnAfterASecondSignal", "posix.connect:1:EINTR posix.poll:1:EINTR",
                  &F::connect_to_the_listener, 0, 0},
        FaultCase{"ConnectCannotWaitForItsOutcome", "posix.connect:1:EINTR posix.poll:1:ENOMEM",
                  &F::connect_to_the_listener, SOCKET_ERROR, WSAENOBUFS},
        FaultCase{"ConnectCannotReadItsOutcome", "posix.connect:1:EINTR posix.getsockopt:1:ENOBUFS",
                  &F::connect_to_the_listener, SOCKET_ERROR, WSAENOBUFS},
        FaultCase{"ConnectCannotReadItsOwnEnd", "posix.getsockname:1:ENOBUFS", &F::connect_to_the_listener, 0, 0},
        FaultCase{"ConnectCannotLandOnItself", "posix.connect-itself:1 posix.bind:1:EACCES", &F::connect_to_the_listener,
                  SOCKET_ERROR, WSAEACCES},
        // Sending and receiving.
        FaultCase{"SendGoesOnAfterASignal", "posix.send:1:EINTR", &F::send_a_byte, 1, 0},
        FaultCase{"SendRunsOutOfTime", "posix.send:1:EAGAIN", &F::send_a_byte, SOCKET_ERROR, WSAETIMEDOUT},
        FaultCase{"SendTimeOutCannotBeSet", "posix.setsockopt:1:ENOBUFS", &F::set_a_send_bound, SOCKET_ERROR, WSAENOBUFS},
        FaultCase{"ReceiveGoesOnAfterASignal", "posix.recv:1:EINTR", &F::receive_a_byte, 1, 0},
        FaultCase{"ReceiveFails", "posix.recv:1:ECONNRESET", &F::receive_a_byte, SOCKET_ERROR, WSAECONNRESET},
        FaultCase{"BoundReceiveGoesOnAfterASignalInItsWait", "posix.poll:1:EINTR", &F::receive_a_byte_within_a_bound, 1,
                  0},
        FaultCase{"BoundReceiveWaitsAgainWhenNothingCame", "posix.recv:1:EAGAIN", &F::receive_a_byte_within_a_bound, 1,
                  0},
        FaultCase{"BoundReceiveCannotWait", "posix.poll:1:ENOMEM", &F::receive_a_byte_within_a_bound, SOCKET_ERROR,
                  WSAENOBUFS},
        // Lookups; a record is never given more than 1 GiB.
        FaultCase{"NoMemoryForALargeRecord", "posix.realloc:1:ENOMEM", &F::look_up, -1, WSAENOBUFS, fits_in_16_kib},
        FaultCase{"ALargeRecordOnceMemoryIsBack", "posix.realloc:1:ENOMEM", &F::look_up_again, 0, 0, fits_in_16_kib},
        FaultCase{"ARecordThatNeverFits", "", &F::look_up_within_a_gib, -1, WSAENOBUFS, never_fits},
        FaultCase{"NoRecord", "", &F::look_up, -1, WSAHOST_NOT_FOUND, finds_nothing},
        FaultCase{"ARecordOfAnotherFamily", "", &F::look_up, -1, WSANO_DATA, of_another_family},
        FaultCase{"ARecordWithoutAnAddressList", "", &F::look_up, -1, WSANO_DATA, without_address_list},
        FaultCase{"OwnNameUnreadableForALookup", "posix.gethostname:1:ENAMETOOLONG", &F::look_up_own_name, -1,
                  WSANO_RECOVERY},
        FaultCase{"OwnNameUnreadable", "posix.gethostname:1:ENAMETOOLONG", &F::read_own_name, SOCKET_ERROR, WSAEFAULT},
        // Threads.
        FaultCase{"ThreadsRunOut", "posix.pthread_create:1:EAGAIN", &F::start_a_thread, -1, ERROR_NOT_ENOUGH_MEMORY},
        FaultCase{"ThreadRefused", "posix.pthread_create:1:EINVAL", &F::start_a_thread, -1, ERROR_INVALID_PARAMETER},
        // Console output: a signal is no loss; a full non-blocking output
        // that cannot be waited on is.
        FaultCase{"ConsoleWritesOnAfterASignal", "posix.write:1:EINTR", &F::write_to_the_console, 0, 0},
        FaultCase{"ConsoleCannotWaitForRoom", "posix.write:1:EAGAIN posix.poll:1:EBADF",
                  &F::write_to_the_console_and_lose_it, -1, 0},
        FaultCase{"ConsoleWaitsOnAfterASignal", "posix.write:1:EAGAIN posix.poll:1:EINTR", &F::write_to_the_console, 0,
                  0}),
    CaseName());

}  // namespace
