// The layer's numbering of POSIX failures, against the platform's own
// numbers written out: a wrong entry shows in every report line.
#include "Platform/posix/internal.h"

#include <cerrno>
#include <netdb.h>

#include <gtest/gtest.h>

namespace {

struct Mapping {
    int posix;
    int platform;
};

class ErrnoMapping : public testing::TestWithParam<Mapping> {};

TEST_P(ErrnoMapping, GivesThePlatformsNumber)
{
    EXPECT_EQ(winsock_layer::error_from_errno(GetParam().posix), GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    testing::Values(Mapping{EINTR, 10004}, Mapping{EBADF, 10038}, Mapping{EACCES, 10013}, Mapping{EPERM, 10013},
                    Mapping{EFAULT, 10014}, Mapping{EINVAL, 10022}, Mapping{EMFILE, 10024}, Mapping{ENFILE, 10024},
                    Mapping{EAGAIN, 10035}, Mapping{EINPROGRESS, 10036}, Mapping{EALREADY, 10037},
                    Mapping{ENOTSOCK, 10038}, Mapping{EDESTADDRREQ, 10039}, Mapping{EMSGSIZE, 10040},
                    Mapping{EPROTOTYPE, 10041}, Mapping{ENOPROTOOPT, 10042}, Mapping{EPROTONOSUPPORT, 10043},
                    Mapping{ESOCKTNOSUPPORT, 10044}, Mapping{EOPNOTSUPP, 10045}, Mapping{EPFNOSUPPORT, 10046},
                    Mapping{EAFNOSUPPORT, 10047}, Mapping{EADDRINUSE, 10048}, Mapping{EADDRNOTAVAIL, 10049},
                    Mapping{ENETDOWN, 10050}, Mapping{ENETUNREACH, 10051}, Mapping{ENETRESET, 10052},
                    Mapping{ECONNABORTED, 10053}, Mapping{ECONNRESET, 10054}, Mapping{EPIPE, 10054},
                    Mapping{ENOBUFS, 10055}, Mapping{ENOMEM, 10055}, Mapping{EISCONN, 10056},
                    Mapping{ENOTCONN, 10057}, Mapping{ESHUTDOWN, 10058}, Mapping{ETOOMANYREFS, 10059},
                    Mapping{ETIMEDOUT, 10060}, Mapping{ECONNREFUSED, 10061}, Mapping{ELOOP, 10062},
                    Mapping{ENAMETOOLONG, 10063}, Mapping{EHOSTDOWN, 10064}, Mapping{EHOSTUNREACH, 10065},
                    // Anything else is an invalid argument.
                    Mapping{ENOENT, 10022}, Mapping{EIO, 10022}, Mapping{0, 10022}));

class ResolverMapping : public testing::TestWithParam<Mapping> {};

TEST_P(ResolverMapping, GivesThePlatformsNumber)
{
    EXPECT_EQ(winsock_layer::error_from_resolver(GetParam().posix, ECONNREFUSED), GetParam().platform);
}

INSTANTIATE_TEST_SUITE_P(Resolver, ResolverMapping,
                         testing::Values(Mapping{HOST_NOT_FOUND, 11001}, Mapping{TRY_AGAIN, 11002},
                                         Mapping{NO_RECOVERY, 11003}, Mapping{NO_DATA, 11004},
                                         Mapping{NETDB_INTERNAL, 10061},  // the errno's own number
                                         Mapping{12345, 11003}));

}  // namespace
