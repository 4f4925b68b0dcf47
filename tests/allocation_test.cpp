// After the one-time load, a scatter call allocates nothing: not when it serves a ray, not
// when it refuses one, not as the first call on a thread of its own. The test program
// replaces malloc and its kin; the plug-in resolves them through the process, so its own
// allocations and those of anything it calls (the C library, the thread-local storage of
// a library loaded at run time) pass through the counter too. Only calls made while a
// thread has counting switched on are counted.
#include <atomic>
#include <barrier>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

// ThreadSanitizer keeps its own allocator and cannot share malloc with this one: the
// program would crash before its first test. Under it the test skips itself.
#if defined(__SANITIZE_THREAD__)
#define TABSCATTER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TABSCATTER_THREAD_SANITIZER 1
#endif
#endif

#if defined(__GLIBC__) && !defined(TABSCATTER_THREAD_SANITIZER)
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
constinit thread_local bool countingThisThread = false;
std::atomic<long> countedAllocations{0};

void Count() {
    if (countingThisThread) countedAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// operator new and the C++ library allocate through these too.
extern "C" {
void* malloc(std::size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    Count();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
    Count();
    *pointer = __libc_memalign(alignment, size);
    return *pointer ? 0 : 12;  // ENOMEM
}
void free(void* pointer) { __libc_free(pointer); }
}
#define TABSCATTER_ALLOCATIONS_COUNTED 1
#endif

namespace tabscatter::testing {
namespace {

using standin::Ray;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Allocations made by this thread between construction and Stop().
class AllocationCount {
public:
    AllocationCount() {
#if defined(TABSCATTER_ALLOCATIONS_COUNTED)
        start_ = countedAllocations.load();
        countingThisThread = true;
#endif
    }
    ~AllocationCount() { Stop(); }
    long Stop() {
#if defined(TABSCATTER_ALLOCATIONS_COUNTED)
        countingThisThread = false;
        return countedAllocations.load() - start_;
#else
        return 0;
#endif
    }

private:
    long start_ = 0;
};

// Accepted calls over every band and quadrant, refusals at table selection (the band and
// beyond it, directions that are no unit vectors), refusals by the normal check, and a
// normal against the scatter side, which runs every attempt before it refuses.
std::vector<Ray> CallsOfEveryKind(int count) {
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        Ray ray = standin::IncidentRay(0.5 * (i % 61), 7.0 * (i % 53), standin::RaySeed(5, i));
        if (i % 13 == 0) ray.nz = 0.5;
        if (i % 29 == 0) ray.n = NaN;
        if (i % 97 == 0) ray.nz = -1.0;
        rays.push_back(ray);
    }
    return rays;
}

// Packs every ray before counting starts, as a host fills its arrays.
std::vector<standin::RayData> Packed(const std::vector<Ray>& rays, const std::string& tables) {
    std::vector<standin::RayData> arrays(rays.size());
    for (std::size_t i = 0; i < rays.size(); ++i) standin::PackRay(rays[i], tables, arrays[i]);
    return arrays;
}

class AllocationTest : public FreshPluginTest {
protected:
    void SetUp() override {
#if !defined(TABSCATTER_ALLOCATIONS_COUNTED)
        GTEST_SKIP() << "allocations are counted with the GNU C library only, and not "
                        "under ThreadSanitizer";
#endif
        FreshPluginTest::SetUp();
        WriteTableSetOrFail(tables.path(), TaggedTable);
    }
    TempDir tables;
};

TEST_F(AllocationTest, NoCallAfterTheLoadAllocates) {
    std::vector<standin::RayData> arrays = Packed(CallsOfEveryKind(3000), tables.path());
    int accepted = 0, refused = 0;

    // The loading call opens files, and the C library allocates for them: proof that the
    // counter sees what the plug-in allocates.
    AllocationCount load;
    ASSERT_EQ(standin::Scatter(plugin, standin::IncidentRay(0.0, 0.0, 1.0), tables.path()).status, 0);
    EXPECT_GT(load.Stop(), 0) << "the counter missed the loading call's file buffers";

    AllocationCount calls;
    for (standin::RayData& data : arrays)
        (plugin.userScatterDefinition(data.elements.data()) == 0 ? accepted : refused)++;
    EXPECT_EQ(calls.Stop(), 0);
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 500);
}

TEST_F(AllocationTest, NoCallOnOtherThreadsAllocatesNotEvenTheFirst) {
    ASSERT_EQ(standin::Scatter(plugin, standin::IncidentRay(0.0, 0.0, 1.0), tables.path()).status, 0);
    const std::vector<Ray> rays = CallsOfEveryKind(2000);

    // Each thread counts from before its first call into the plug-in: nothing that a library
    // loaded at run time might set up for a new thread may allocate either.
    constexpr int Threads = 8;
    std::vector<long> allocations(Threads, -1);
    std::barrier start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::vector<standin::RayData> arrays = Packed(rays, tables.path());
            start.arrive_and_wait();
            AllocationCount count;
            for (standin::RayData& data : arrays) plugin.userScatterDefinition(data.elements.data());
            allocations[t] = count.Stop();
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(allocations[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tabscatter::testing
