// How a unit of the scan engine builds its code for one instruction set,
// and the inlining the window loops rely on.
//
// VORBEL_TARGET_BEGIN("avx2,bmi,pclmul") ... VORBEL_TARGET_END builds every
// function defined between them for those instruction sets. Only code of
// the unit's own namespace may stand there: an inline function of a shared
// header, compiled there, would be a copy the linker may keep for callers
// on a processor without them. So a unit includes its headers first and
// opens the region behind them. GCC (MinGW-w64's too) takes its pragma,
// clang its attribute region; both inline a function built for less into
// one built for more, so the shared headers' small functions still inline,
// but not the other way round: a shared template that calls back into the
// unit's code belongs inside the region (byte_transition.h is such).
#pragma once

#define VORBEL_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VORBEL_TARGET_BEGIN(targets) \
  VORBEL_PRAGMA(clang attribute push(__attribute__((target(targets))), apply_to = function))
#define VORBEL_TARGET_END VORBEL_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define VORBEL_TARGET_BEGIN(targets) \
  VORBEL_PRAGMA(GCC push_options)    \
  VORBEL_PRAGMA(GCC target(targets))
#define VORBEL_TARGET_END VORBEL_PRAGMA(GCC pop_options)
#else
// A compiler that takes intrinsics anywhere and inlines by its own rules.
#define VORBEL_TARGET_BEGIN(targets)
#define VORBEL_TARGET_END
#endif

// Keeps a function out of line, where inlining it costs its caller more.
#define VORBEL_NOINLINE [[gnu::noinline]]
// Keeps a function inline where the compiler's own choice costs.
#define VORBEL_ALWAYS_INLINE [[gnu::always_inline]] inline
