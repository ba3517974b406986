#pragma once

// VOVUZA_WIDE_VECTORS before a function definition compiles it twice, for AVX2
// and for the x86-64 baseline; the loader picks one for the processor through a
// resolver function. Clang accepts such a function only if it is defined before
// its first use.
//
// Under ThreadSanitizer the function is compiled once, for the baseline: the
// loader runs resolvers before the sanitizer's runtime has started, and the
// instrumentation it adds to them would crash the program at load.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOVUZA_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VOVUZA_THREAD_SANITIZER 1
#endif

// VOVUZA_AVX_VECTORS: the same, for AVX (float vectors need no more).
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(VOVUZA_THREAD_SANITIZER)
#define VOVUZA_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#define VOVUZA_AVX_VECTORS __attribute__((target_clones("avx", "default")))
#else
#define VOVUZA_WIDE_VECTORS
#define VOVUZA_AVX_VECTORS
#endif
