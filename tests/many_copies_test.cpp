// A host may load the plug-in many times over, each surface with a copy of its own under
// its own file name, beside other libraries of its own. Every copy is a module of its own:
// its own tables, its own load, nothing that runs short when the copies add up.
#include <vector>

#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

// Loaded copies, unloaded (and their files removed) however the test ends.
struct LoadedCopies {
    explicit LoadedCopies(int count) : plugins(count) {}
    ~LoadedCopies() {
        for (standin::Plugin& plugin : plugins) standin::UnloadPlugin(plugin);
    }
    std::vector<standin::Plugin> plugins;
};

TEST(ManyCopies, TwoHundredCopiesLoadedAtOnceEachServeARay) {
    TempDir tables;
    WriteTableSetOrFail(tables.path(), TaggedTable);
    const standin::Ray ray = standin::IncidentRay(12.0, 33.0, standin::RaySeed(3, 7));

    constexpr int Copies = 200;
    LoadedCopies loaded(Copies);
    std::vector<standin::Plugin>& copies = loaded.plugins;
    for (int i = 0; i < Copies; ++i) {
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), copies[i], error))
            << "copy " << i + 1 << ": " << error;
    }
    // All of them loaded at once, and only now does each read its tables.
    const standin::ScatterResult first = standin::Scatter(copies[0], ray, tables.path());
    ASSERT_EQ(first.status, 0);
    for (int i = 1; i < Copies; ++i) {
        ASSERT_NE(copies[i].handle, copies[i - 1].handle);
        const standin::ScatterResult out = standin::Scatter(copies[i], ray, tables.path());
        ASSERT_EQ(out.status, 0) << "copy " << i + 1;
        EXPECT_EQ(std::make_tuple(out.l, out.m, out.n), std::make_tuple(first.l, first.m, first.n))
            << "copy " << i + 1;
    }
}

}  // namespace
}  // namespace tabscatter::testing
