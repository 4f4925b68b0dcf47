// The table loader against files laid out byte by byte, and the view of each table.
#include <cstring>
#include <fstream>
#include <vector>

#include "plugin_fixture.h"
#include "tables/scatter_table_store.h"
#include "tables/table_selection.h"

namespace tabscatter::testing {
namespace {

// A table file with marker values at the places the file format names, and the id in
// every other polar quantile so that a table landing at the wrong index shows.
std::vector<unsigned char> MarkedTableFile(int id) {
    std::vector<unsigned char> bytes(81680, 0);
    auto put = [&](std::size_t offset, auto value) { std::memcpy(&bytes[offset], &value, sizeof value); };
    for (int i = 0; i < 101; ++i) put(8 * i, double(id) + i / 1000.0);
    put(808, id * 0.5);     // small-angle coefficient
    put(816, float(id));    // row 0, column 0
    put(2260, -float(id));  // row 1, column 0
    put(81676, 360.0f + id);  // row 55, column 360
    return bytes;
}

TEST(TableStore, LoaderPlacesEveryFieldAndEveryFileWhereTheFormatSays) {
    TempDir tables;
    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        const std::string path = tools::TableFilePath(tables.path(), id);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::vector<unsigned char> bytes = MarkedTableFile(id);
        if (id == 404) bytes.resize(bytes.size() + 5000, 0xFF);  // trailing bytes are ignored
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    char area[DataDirectoryAreaSize] = {};
    std::memcpy(area, tables.path().c_str(), tables.path().size() + 1);
    ASSERT_TRUE(LoadScatterTables(area));
    ASSERT_TRUE(ScatterTablesLoaded());

    for (int id : {101, 107, 201, 305, 306, 404, 501, 507}) {
        const TableSelection table = PointAtTable(id);
        EXPECT_EQ(table.tableId, id);
        EXPECT_EQ(table.polarQuantiles[0], id);
        EXPECT_EQ(table.polarQuantiles[100], id + 0.1);
        EXPECT_EQ(table.smallAngleCoefficient, id * 0.5);
        EXPECT_EQ(table.azimuthQuantiles[0][0], float(id));
        EXPECT_EQ(table.azimuthQuantiles[1][0], -float(id));
        EXPECT_EQ(table.azimuthQuantiles[55][360], 360.0f + id);
    }
}

}  // namespace
}  // namespace tabscatter::testing
