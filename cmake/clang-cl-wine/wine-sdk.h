// Included first in every source of the clang-cl stand-in: what Wine's
// headers lack or do differently from the Windows SDK's in clang-cl mode.
#pragma once

// Wine's winnt.h defines these interlocked functions itself where clang-cl
// has them built in; its own definitions move aside under other names.
#if defined(_M_IX86)
#define _InterlockedAnd64 wine_InterlockedAnd64
#define _InterlockedCompareExchangePointer wine_InterlockedCompareExchangePointer
#define _InterlockedExchangeAdd64 wine_InterlockedExchangeAdd64
#define _InterlockedExchangePointer wine_InterlockedExchangePointer
#define _InterlockedIncrement64 wine_InterlockedIncrement64
#define _InterlockedDecrement64 wine_InterlockedDecrement64
#define _InterlockedOr64 wine_InterlockedOr64
#define _InterlockedXor64 wine_InterlockedXor64
#elif defined(_M_X64)
#define _InterlockedCompareExchange128 wine_InterlockedCompareExchange128
#endif
#ifdef __cplusplus
// libc++ names these, which Wine's time.h and math.h for msvcrt.dll lack.
// long double is double on this ABI; nothing in the programs calls them.
#include <time.h>
struct timespec { time_t tv_sec; long tv_nsec; };
extern "C" {
long double acosl(long double); long double asinl(long double); long double atanl(long double);
long double atan2l(long double, long double); long double ceill(long double); long double cosl(long double);
long double coshl(long double); long double expl(long double); long double fabsl(long double);
long double floorl(long double); long double fmodl(long double, long double); long double frexpl(long double, int *);
long double ldexpl(long double, int); long double logl(long double); long double log10l(long double);
long double modfl(long double, long double *); long double powl(long double, long double); long double sinl(long double);
long double sinhl(long double); long double sqrtl(long double); long double tanl(long double); long double tanhl(long double);
long double acoshl(long double); long double asinhl(long double); long double atanhl(long double); long double cbrtl(long double);
float erfcf(float); long double erfl(long double); long double erfcl(long double); long double exp2l(long double);
long double expm1l(long double); long double fdiml(long double, long double); long double fmaxl(long double, long double);
long double fminl(long double, long double); long double hypotl(long double, long double); int ilogbl(long double);
long double lgammal(long double); long double log1pl(long double); long double log2l(long double); long double logbl(long double);
long double nearbyintl(long double); long double nextafterl(long double, long double); float nexttowardf(float, long double);
long double nexttowardl(long double, long double); long double remainderl(long double, long double);
long double remquol(long double, long double, int *); long double scalblnl(long double, long); long double scalbnl(long double, int);
long double tgammal(long double);
float acoshf(float); float asinhf(float); float atanhf(float); float erff(float); float fdimf(float, float);
float fmaxf(float, float); float fminf(float, float); float lgammaf(float); float nextafterf(float, float);
float remainderf(float, float); float tgammaf(float);
}
#endif
