#include <cstring>

#include "host/exports.h"
#include "host/ray_data.h"
#include "host/scatter_call.h"
#include "model/incident_frame.h"
#include "model/scatter_sampling.h"
#include "model/table_choice.h"
#include "tables/scatter_table_store.h"

// The body of a call is inlined into both of its callers, so that the exported entry
// point's generator is a plain local the compiler keeps in registers: one reached through
// a reference lives in memory and is written back at every draw, a sixth of a call's cost.
#if defined(_MSC_VER)
#define TABSCATTER_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__)
#define TABSCATTER_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TABSCATTER_ALWAYS_INLINE inline
#endif

namespace tabscatter {

namespace {

TABSCATTER_ALWAYS_INLINE std::int32_t ScatterCall(double* rayData, DrawGenerator& generator) {
    SeedDraws(generator, rayData[RayElement::Seed]);

    // Out-of-range transmissions mean "fully transmitted"; a NaN passes as it is.
    double transmission = rayData[RayElement::TransmissionParameter];
    if (transmission < 0.0 || transmission > 1.0) transmission = 1.0;

    const IncidentFrame frame = MakeIncidentFrame(
        rayData[RayElement::L], rayData[RayElement::M], rayData[RayElement::N],
        rayData[RayElement::Nx], rayData[RayElement::Ny], rayData[RayElement::Nz]);
    rayData[RayElement::ScatterFlag] = 1.0;
    rayData[RayElement::Transmission] = transmission;

    if (!NormalLiesAlongZ(frame.nz)) return -1;

    if (!ScatterTablesLoaded()) {
        char dataDirectory[DataDirectoryAreaSize];
        std::memcpy(dataDirectory, reinterpret_cast<const char*>(rayData) + DataDirectoryByteOffset,
                    sizeof dataDirectory);
        // An area without a NUL holds no directory.
        if (!std::memchr(dataDirectory, '\0', sizeof dataDirectory) ||
            !LoadScatterTables(dataDirectory))
            return -1;
    }

    const TableChoice choice = ChooseTableId(frame, generator);
    if (!choice.accepted) return -1;

    const ScatteredDirection scattered =
        SampleScatterDirection(frame, choice.signs, choice.table, generator);
    if (!scattered.accepted) return -1;
    rayData[RayElement::L] = scattered.l;
    rayData[RayElement::M] = scattered.m;
    rayData[RayElement::N] = scattered.n;
    return 0;
}

}  // namespace

std::int32_t ServeScatterCall(double* rayData, DrawGenerator& generator) {
    return ScatterCall(rayData, generator);
}

}  // namespace tabscatter

std::int32_t TABSCATTER_CALL UserScatterDefinition(double* rayData) {
    tabscatter::DrawGenerator generator;
    return tabscatter::ScatterCall(rayData, generator);
}

std::int32_t TABSCATTER_CALL UserParamNames(char* name) {
    const signed char parameter = static_cast<signed char>(name[0]);
    name[0] = '\0';
    if (parameter == 1) std::memcpy(name, "Transmission", sizeof "Transmission");
    return 0;
}
