// The two entry points a host calls, as plain C symbols.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define TABSCATTER_EXPORT extern "C" __declspec(dllexport)
#elif defined(__GNUC__)
#define TABSCATTER_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define TABSCATTER_EXPORT extern "C"
#endif

// Serves one scatter event; 0 when a scattered direction was written, -1 when refused.
TABSCATTER_EXPORT std::int32_t UserScatterDefinition(double* rayData);

// Names user parameter number name[0]; only parameter 1, "Transmission", exists.
TABSCATTER_EXPORT std::int32_t UserParamNames(char* name);
