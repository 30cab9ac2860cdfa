// windows.h as every Windows part of the project includes it: without the
// min and max macros and the rarely used interfaces, and without the
// DeleteFile macro, which would rename FileSystem::DeleteFile.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile
#endif
