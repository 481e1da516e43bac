#pragma once

// Which instruction-set-specific paths this build compiles. Each of them has
// portable code beside it, which is what ARM machines (Apple Silicon among
// them) run. RESONIDA_PORTABLE_ONLY compiles every such path out, so that the
// portable code is built and tested on x86 machines too.
#ifndef RESONIDA_PORTABLE_ONLY
 #define RESONIDA_PORTABLE_ONLY 0
#endif

// SSE2 intrinsics (every x86-64 processor has them).
#if !RESONIDA_PORTABLE_ONLY && (defined(__SSE2__) || defined(_M_X64))
 #define RD_HAS_SSE2 1
#else
 #define RD_HAS_SSE2 0
#endif

// Functions compiled for wider x86 sets (AVX, AVX2 with FMA) and chosen at
// run time, so the build itself needs none of them.
#if !RESONIDA_PORTABLE_ONLY && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define RD_HAS_X86_DISPATCH 1
#else
 #define RD_HAS_X86_DISPATCH 0
#endif
