#pragma once
// A stop that is part of an interface: it holds in every build type, so it goes through the
// system library's assertion report directly instead of assert(), and reads as assert() would.

// Declared here because <assert.h> hides it under NDEBUG.
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function) noexcept
    __attribute__((__noreturn__));

#define TESSA_REQUIRE(expr) \
    ((expr) ? static_cast<void>(0) : __assert_fail(#expr, __FILE__, __LINE__, __func__))
