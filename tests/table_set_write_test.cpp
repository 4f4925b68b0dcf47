// Writing a table set as one step: a faulty table, a failed write or a file in the way
// leaves the folder exactly as it was, with no temporary behind; a finished write replaces
// the whole set.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "scatter_table.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string bytes;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        contents[fs::relative(entry.path(), folder).string()] = bytes;
    }
    return contents;
}

tools::ScatterTable Linear(double maxDegrees) {
    return TableWithPolarQuantiles(LinearPolarQuantiles(maxDegrees));
}

TEST(TableSetWrite, ReplacesAWholeSet) {
    TempDir dir;
    EXPECT_TRUE(tools::ExistingTableFiles(dir.path()).empty());
    WriteTableSetOrFail(dir.path(), [](int) { return Linear(10.0); });
    EXPECT_EQ(tools::ExistingTableFiles(dir.path()).size(), std::size_t{TableCount});

    WriteTableSetOrFail(dir.path(), [](int) { return Linear(20.0); });
    const std::map<std::string, std::string> after = Contents(dir.path());
    EXPECT_EQ(after.size(), std::size_t{TableCount + 1});  // the files and their folder
    const std::vector<unsigned char> expected = tools::EncodeTable(Linear(20.0));
    EXPECT_EQ(after.at(fs::path(tools::TableFilePath(".", 305)).lexically_normal().string()),
              std::string(expected.begin(), expected.end()));
}

TEST(TableSetWrite, AFailureLeavesWhatWasThere) {
    const struct {
        const char* failure;
        bool existingSet;
        std::function<tools::ScatterTable(int)> tableForId;
        bool failTwentiethWrite;
        int folderInTheWay;  // a table id whose file name is taken by a folder, or 0
        const char* said;
    } cases[] = {
        {"faulty table", true, [](int id) { return Linear(id == 204 ? 60.0 : 20.0); }, false, 0,
         "table 204 is not sound: polarQuantiles entry"},
        {"20th write fails, over a set", true, [](int) { return Linear(20.0); }, true, 0,
         "cannot write: No space left on device; nothing replaced"},
        {"20th write fails, new folder", false, [](int) { return Linear(20.0); }, true, 0,
         "nothing replaced"},
        {"folder in the way", false, [](int) { return Linear(20.0); }, false, 306,
         "KORIVAT2417306.bin: is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        TempDir dir;
        const std::string target = dir.path() + "/set";
        if (c.existingSet) WriteTableSetOrFail(target, [](int) { return Linear(10.0); });
        if (c.folderInTheWay) fs::create_directories(tools::TableFilePath(target, c.folderInTheWay));
        const std::map<std::string, std::string> before = Contents(dir.path());

        int writes = 0;
        tools::WriteSetOptions options;
        if (c.failTwentiethWrite)
            options.writeFile = [&](const std::string& path, const std::vector<unsigned char>& bytes,
                                    std::string& error) {
                if (++writes == 20) {
                    error = "No space left on device";
                    return false;
                }
                std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
                return true;
            };
        std::string error;
        EXPECT_FALSE(tools::WriteTableSet(target, c.tableForId, options, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(Contents(dir.path()), before);
    }
}

}  // namespace
}  // namespace tabscatter::testing
