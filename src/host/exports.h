// The two entry points a host calls, as plain C symbols.
#pragma once

#include <cstdint>

#include "host/calling_convention.h"

// On Windows the module-definition file tabscatter.def alone names the exports, so that
// they leave the DLL undecorated whatever the compiler and the convention. Elsewhere
// everything is hidden by default and these two are made visible.
#if defined(_WIN32)
#define TABSCATTER_EXPORT extern "C"
#elif defined(__GNUC__)
#define TABSCATTER_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TABSCATTER_EXPORT extern "C"
#endif

// Serves one scatter event; 0 when a scattered direction was written, -1 when refused.
TABSCATTER_EXPORT std::int32_t TABSCATTER_CALL UserScatterDefinition(double* rayData);

// Names user parameter number name[0]; only parameter 1, "Transmission", exists.
TABSCATTER_EXPORT std::int32_t TABSCATTER_CALL UserParamNames(char* name);
