// The one-time load of the 35 tables, against reading the same 2.86 MB with plain fread.
// Only the loading call is timed: a fresh copy of the plug-in (no tables loaded) is set
// up and removed outside the clock. The loading call also does one ordinary call's work,
// well under a thousandth of the load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_environment.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace tabscatter::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t TableSetBytes = TableCount * TableFileSize;  // 2.86 MB

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void TableLoad(benchmark::State& state) {
    const BenchEnvironment& env = Environment();
    standin::RayData data;
    for (auto _ : state) {
        standin::Plugin fresh;
        std::string error;
        if (!standin::LoadFreshPlugin(env.pluginPath, fresh, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        standin::PackRay(WorkedExampleRay(), env.tables.path, data);

        const Clock::time_point start = Clock::now();
        const std::int32_t status = fresh.userScatterDefinition(data.elements.data());
        state.SetIterationTime(SecondsSince(start));

        standin::UnloadPlugin(fresh);
        if (status != 0) {
            state.SkipWithError("the loading call was refused");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TableSetBytes));
}
BENCHMARK(TableLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Memory the process has never touched, as the plug-in's table store is when it loads:
// the first write to each page costs a page fault.
unsigned char* FreshPages() {
#if defined(_WIN32)
    return static_cast<unsigned char*>(
        VirtualAlloc(nullptr, TableSetBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
    void* pages = mmap(nullptr, TableSetBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pages);
#endif
}

void ReleasePages(unsigned char* pages) {
#if defined(_WIN32)
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, TableSetBytes);
#endif
}

// The same files, opened, read whole and closed one after the other, into one buffer:
// the same buffer every time, or memory never touched before, as the plug-in's store is.
void PlainRead(benchmark::State& state, bool freshMemory) {
    const BenchEnvironment& env = Environment();
    std::vector<std::string> names;
    for (int index = 0; index < TableCount; ++index)
        names.push_back(tools::TableFilePath(env.tables.path, TableIdForIndex(index)));
    std::vector<unsigned char> reused(TableSetBytes);

    for (auto _ : state) {
        unsigned char* buffer = freshMemory ? FreshPages() : reused.data();
        if (!buffer) {
            state.SkipWithError("no memory for the buffer");
            break;
        }
        const Clock::time_point start = Clock::now();
        std::size_t total = 0;
        for (int index = 0; index < TableCount; ++index) {
            std::FILE* file = std::fopen(names[index].c_str(), "rb");
            if (!file) break;
            total += std::fread(buffer + index * TableFileSize, 1, TableFileSize, file);
            std::fclose(file);
        }
        state.SetIterationTime(SecondsSince(start));
        benchmark::DoNotOptimize(buffer);
        if (freshMemory) ReleasePages(buffer);
        if (total != TableSetBytes) {
            state.SkipWithError("a table file could not be read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TableSetBytes));
}

void PlainRead(benchmark::State& state) { PlainRead(state, false); }
void PlainReadFresh(benchmark::State& state) { PlainRead(state, true); }
BENCHMARK(PlainRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainReadFresh)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tabscatter::bench
