// Hosts call scatter models from many threads at once: each call's result must follow
// from its inputs and seed alone, whatever the other threads do, also while the tables
// are still being loaded.
#include <barrier>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

using standin::Ray;

struct Outcome {
    int status;
    double l, m, n;
    bool operator==(const Outcome&) const = default;
};

// A mix of incidences over all bands and quadrants, the refusal band and beyond it,
// so that threads keep switching tables under each other.
std::vector<Ray> MixedRays(int count) {
    std::vector<Ray> rays;
    for (int i = 0; i < count; ++i) {
        Ray ray = standin::IncidentRay(0.5 * (i % 53), 7.0 * (i % 51), standin::RaySeed(41, i));
        if (i % 17 == 0) ray.nz = -1.0;  // refused after every attempt
        rays.push_back(ray);
    }
    return rays;
}

Outcome ScatterOne(const standin::Plugin& plugin, const Ray& ray, const std::string& tables) {
    const auto out = standin::Scatter(plugin, ray, tables);
    return {out.status, out.l, out.m, out.n};
}

TEST(ThreadsTest, EightThreadsGiveTheSingleThreadedResults) {
    TempDir tables;
    WriteTableSetOrFail(tables.path(), TaggedTable);
    const std::vector<Ray> rays = MixedRays(4000);

    std::vector<Outcome> expected;
    {
        standin::Plugin reference;
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), reference, error)) << error;
        for (const Ray& ray : rays) expected.push_back(ScatterOne(reference, ray, tables.path()));
        standin::UnloadPlugin(reference);
    }

    // A fresh plug-in: all threads start together, before any tables are loaded, and
    // walk the rays from different offsets.
    standin::Plugin plugin;
    std::string error;
    ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
    constexpr int Threads = 8;
    std::vector<std::vector<Outcome>> results(Threads, std::vector<Outcome>(rays.size()));
    std::barrier start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t k = 0; k < rays.size(); ++k) {
                const std::size_t i = (k + t * rays.size() / Threads) % rays.size();
                results[t][i] = ScatterOne(plugin, rays[i], tables.path());
            }
        });
    for (std::thread& thread : threads) thread.join();
    standin::UnloadPlugin(plugin);

    for (int t = 0; t < Threads; ++t)
        for (std::size_t i = 0; i < rays.size(); ++i)
            ASSERT_EQ(results[t][i], expected[i]) << "thread " << t << ", ray " << i;
}

}  // namespace
}  // namespace tabscatter::testing
