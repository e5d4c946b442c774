#pragma once
// What the processor offers beyond the build's baseline, asked once per process. Every kernel
// that uses wider instructions than the build's own (`target` attributes) checks here first and
// keeps a plain path for processors without them.
//
// Only on x86-64 with GCC or Clang (TORAVEL_CPU_FEATURES is then defined); elsewhere the plain
// paths are the only ones built.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TORAVEL_CPU_FEATURES 1

namespace toravel::cpu {

// AVX2 (256-bit integer vectors).
inline bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

// AVX-512 foundation with byte and word instructions.
inline bool has_avx512bw() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return yes;
}

// AVX-512 foundation with the 64-bit lane bit count.
inline bool has_avx512_popcnt() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
  return yes;
}

}  // namespace toravel::cpu

#endif
