// Calling convention of callbacks and of the Winsock entry points on the target.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define TESSARO_STDCALL __stdcall
#else
#define TESSARO_STDCALL
#endif
