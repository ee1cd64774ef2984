// A log-transport file whose checksum file did not come with it: its bytes cannot be
// checked, so the import says so, and --require-checksum refuses it.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/cli/CliPair.h"

namespace fs = std::filesystem;

using ChecksumCliTest = CliPairTest;

TEST_F(ChecksumCliTest, AFileWithoutItsChecksumIsLoadedWithAWarningOrRefusedWhenOneIsRequired) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'abc')");
    const fs::path file = Dir / "t.swp";
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", file.string()}))).Exit, 0);
    // A value byte altered on the way, and the checksum left behind.
    std::string bytes = clitest::ReadAll(file);
    bytes[bytes.find("abc")] = 'x';
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    fs::remove(file.string() + ".sha256");

    const auto refused = Cli(Join({"import"}, On(Receiver, {"--file", file.string(), "--require-checksum"})));
    EXPECT_EQ(refused.Exit, 1);
    EXPECT_NE(refused.Err.find("error: The log-transport file \"" + file.string() + "\" has no checksum file \"" +
                               file.string() + ".sha256\" beside it, and a checksum is required; nothing was loaded"),
              std::string::npos)
        << refused.Err;
    EXPECT_EQ(Rows(Receiver, "select count(*) from DD_TMP_LOG"), std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(Receiver, "select count(*) from T"), std::vector<std::string>{"0"});

    const auto unchecked = Cli(Join({"import"}, On(Receiver, {"--file", file.string()})));
    EXPECT_EQ(unchecked.Exit, 0) << unchecked.Err;
    const std::string warning = "warning: " + file.string() + " has no checksum file (" + file.string() +
                                ".sha256) beside it: damage to its bytes cannot be detected";
    const auto at = unchecked.Err.find(warning);
    EXPECT_NE(at, std::string::npos) << unchecked.Err;
    EXPECT_EQ(unchecked.Err.find(warning, at + 1), std::string::npos) << "once per file";
    EXPECT_EQ(Rows(Receiver, "select NAME from T"), std::vector<std::string>{"xbc"});

    // With its checksum beside it a file is checked and nothing is said.
    Sql(Sender, "update T set NAME = 'abd' where ID = 1");
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--file", file.string()}))).Exit, 0);
    const auto checked = Cli(Join({"import"}, On(Receiver, {"--file", file.string(), "--require-checksum"})));
    EXPECT_EQ(checked.Exit, 0) << checked.Err;
    EXPECT_EQ(checked.Err.find("warning:"), std::string::npos) << checked.Err;
    EXPECT_EQ(Rows(Receiver, "select NAME from T"), std::vector<std::string>{"abd"});
}
