#pragma once
// Wrappers of C library functions for tests that wrap them at link time. A 32-bit build with
// 64-bit file offsets and time_t links the 64-bit forms (openat64 for openat, __time64 for time),
// so the wrapper's name follows: tessa_wrap_at_link (cmake/TessaCommon.cmake) wraps the name the
// build links and defines TESSA_LIBC_<function> as it.
//   int __wrap_openat(int, const char *, int, ...) TESSA_WRAPPER_OF(openat);
//   int __real_openat(int, const char *, int, ...) TESSA_REAL_OF(openat);
#define TESSA_WRAPPER_OF(function) __asm__("__wrap_" TESSA_LIBC_##function)
#define TESSA_REAL_OF(function) __asm__("__real_" TESSA_LIBC_##function)
