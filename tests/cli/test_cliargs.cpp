// Which arguments make which command, and which are refused with exit code 2.
#include "vmc_cliargs.h"

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

struct TArgsCase {
    std::vector<std::string> Arguments;
    bool Window;
    TCliMode Mode;
    std::string Value;
    bool Json;
    bool Record;
    bool Refused;
};

class CliArgs : public ::testing::TestWithParam<TArgsCase> {};

TEST_P(CliArgs, MakeTheirCommand) {
    const TArgsCase& c = GetParam();
    const auto request = ParseCliArguments(c.Arguments);
    ASSERT_EQ(!request.has_value(), c.Window);
    if (c.Window)
        return;
    EXPECT_EQ(!request->Error.empty(), c.Refused) << request->Error;
    if (c.Refused)
        return;
    EXPECT_EQ(request->Mode, c.Mode);
    EXPECT_EQ(request->Value, c.Value);
    EXPECT_EQ(request->Json, c.Json);
    EXPECT_EQ(request->Record, c.Record);
}

using M = TCliMode;
INSTANTIATE_TEST_SUITE_P(
    Table, CliArgs,
    ::testing::Values(
        TArgsCase{{}, true, M::Help, "", false, false, false},
        TArgsCase{{"/A", "-platform", "offscreen"}, true, M::Help, "", false, false, false},
        TArgsCase{{"--headless"}, false, M::Headless, "", false, false, false},
        TArgsCase{{"--list", "--json"}, false, M::List, "", true, false, false},
        TArgsCase{
            {"--run", "Sicherung Büro", "--record"}, false, M::Run, "Sicherung Büro", false, true, false},
        TArgsCase{{"--run=Sicherung"}, false, M::Run, "Sicherung", false, false, false},
        TArgsCase{{"--check", "a.xml"}, false, M::Check, "a.xml", false, false, false},
        TArgsCase{{"--export-systemd", "units"}, false, M::ExportSystemd, "units", false, false, false},
        TArgsCase{{"-h"}, false, M::Help, "", false, false, false},
        TArgsCase{{"--version"}, false, M::Version, "", false, false, false},
        TArgsCase{{"--check"}, false, M::Check, "", false, false, true},
        TArgsCase{{"--run="}, false, M::Run, "", false, false, true},
        TArgsCase{{"--list", "--record"}, false, M::List, "", false, false, true},
        TArgsCase{{"--headless", "--json"}, false, M::Headless, "", false, false, true},
        TArgsCase{{"--headless", "--list"}, false, M::Headless, "", false, false, true},
        TArgsCase{{"--headless", "/A"}, false, M::Headless, "", false, false, true}));

} // namespace
} // namespace vmc::test
