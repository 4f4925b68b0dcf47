// The calling convention of the two entry points, shared by the plug-in and the hosts
// that call it through a function pointer.
//
// x86-64 Windows, and every other platform we build for, has a single C calling
// convention, so there is nothing to choose and the macro is empty. 32-bit x86 Windows
// has two: we use __stdcall, the Windows API's own convention (WINAPI, "standard call"),
// the one a Windows host's plug-in function pointers declare. It decorates the name as
// _UserScatterDefinition@4; tabscatter.def exports the plain name all the same.
#pragma once

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define TABSCATTER_CALL __stdcall
#else
#define TABSCATTER_CALL
#endif
