// Which arguments make which command, and which are refused with exit code 2.
#include "case_name.h"
#include "vmc_cliargs.h"

#include <gtest/gtest.h>

namespace vmc::test {
namespace {

// One row of the table: the arguments and what the parser must make of them. Window means that no
// command-line request comes back at all, and Refused that one comes back with an error. In both
// cases the test stops before Mode, Value, Json and Record, so those fields are mere filler in
// such rows.
struct TArgsCase : TNamedCase {
    std::vector<std::string> Arguments;
    bool Window;
    TCliMode Mode;
    std::string Value;
    bool Json;
    bool Record;
    bool Refused;
};

class CliArgs : public ::testing::TestWithParam<TArgsCase> {};

// Narrows down in three steps: is there a request, does it carry an error, and only then what it
// says.
TEST_P(CliArgs, MakeTheirCommand) {
    const TArgsCase& c = GetParam();
    const auto request = ParseCliArguments(c.Arguments);
    // Has to be an ASSERT: the lines below dereference the request, which must not happen when it
    // is empty.
    ASSERT_EQ(!request.has_value(), c.Window);
    if (c.Window)
        return;
    // Only the presence of an error is compared, not its wording; the text is printed when the
    // expectation fails.
    EXPECT_EQ(!request->Error.empty(), c.Refused) << request->Error;
    if (c.Refused)
        return;
    EXPECT_EQ(request->Mode, c.Mode);
    EXPECT_EQ(request->Value, c.Value);
    EXPECT_EQ(request->Json, c.Json);
    EXPECT_EQ(request->Record, c.Record);
}

using M = TCliMode;
// The rows for the window show that arguments without a mode are left alone, even "/A", while the
// same "/A" after "--headless" is refused. A value may follow its switch or an equals sign:
// "--run=Sicherung" gives the value "Sicherung", but "--run=" with nothing behind it is refused
// just like "--check" without a file. The remaining refusals are options that do not suit the
// mode, two modes at once, and an image that is missing or not wanted.
INSTANTIATE_TEST_SUITE_P(
    Table, CliArgs,
    ::testing::Values(
        TArgsCase{"NoArguments", {}, true, M::Help, "", false, false, false},
        TArgsCase{
            "WindowArguments", {"/A", "-platform", "offscreen"}, true, M::Help, "", false, false, false},
        TArgsCase{"Headless", {"--headless"}, false, M::Headless, "", false, false, false},
        TArgsCase{"ListAsJson", {"--list", "--json"}, false, M::List, "", true, false, false},
        TArgsCase{"RunAndRecord",
                  {"--run", "Sicherung Büro", "--record"},
                  false,
                  M::Run,
                  "Sicherung Büro",
                  false,
                  true,
                  false},
        TArgsCase{"RunWithEqualsSign", {"--run=Sicherung"}, false, M::Run, "Sicherung", false, false, false},
        TArgsCase{"Check", {"--check", "a.xml"}, false, M::Check, "a.xml", false, false, false},
        TArgsCase{"ExportSystemd",
                  {"--export-systemd", "units"},
                  false,
                  M::ExportSystemd,
                  "units",
                  false,
                  false,
                  false},
        TArgsCase{"ShortHelp", {"-h"}, false, M::Help, "", false, false, false},
        TArgsCase{"Version", {"--version"}, false, M::Version, "", false, false, false},
        TArgsCase{"CheckWithoutFile", {"--check"}, false, M::Check, "", false, false, true},
        TArgsCase{"RunWithoutTitle", {"--run="}, false, M::Run, "", false, false, true},
        TArgsCase{"ListCannotRecord", {"--list", "--record"}, false, M::List, "", false, false, true},
        TArgsCase{
            "HeadlessCannotBeJson", {"--headless", "--json"}, false, M::Headless, "", false, false, true},
        TArgsCase{"TwoModes", {"--headless", "--list"}, false, M::Headless, "", false, false, true},
        TArgsCase{
            "HeadlessWithWindowArgument", {"--headless", "/A"}, false, M::Headless, "", false, false, true},
        TArgsCase{"KubernetesWithoutImage",
                  {"--export-kubernetes", "k8s"},
                  false,
                  M::ExportKubernetes,
                  "",
                  false,
                  false,
                  true},
        TArgsCase{"ImageWithoutValue",
                  {"--export-kubernetes", "k8s", "--image"},
                  false,
                  M::ExportKubernetes,
                  "",
                  false,
                  false,
                  true},
        TArgsCase{"SystemdTakesNoImage",
                  {"--export-systemd", "u", "--image", "x"},
                  false,
                  M::ExportSystemd,
                  "",
                  false,
                  false,
                  true}),
    TCaseName());

// The second list also turns the order round, with the mode last, so the namespace and the image
// must be kept before the mode is known. Both lists have to end in the same request.
TEST(CliArgs, KubernetesExportTakesItsImageAndNamespaceInEitherForm) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--export-kubernetes", "k8s", "--image", "debian:12", "--namespace",
                                   "team"},
          std::vector<std::string>{"--namespace=team", "--image=debian:12", "--export-kubernetes=k8s"}}) {
        const auto request = ParseCliArguments(arguments);
        ASSERT_TRUE(request.has_value());
        // Compared with the empty text instead of calling empty(), so a failure shows the message
        // the parser gave.
        EXPECT_EQ(request->Error, "");
        EXPECT_EQ(request->Mode, TCliMode::ExportKubernetes);
        EXPECT_EQ(request->Value, "k8s");
        EXPECT_EQ(request->Image, "debian:12");
        EXPECT_EQ(request->Namespace, "team");
    }
}

// A row for the crontab import. When Refused is set, Value, DryRun and System are not compared.
struct TImportArgsCase : TNamedCase {
    std::vector<std::string> Arguments;
    std::string Value;
    bool DryRun;
    bool System;
    bool Refused;
};

class CliImportArgs : public ::testing::TestWithParam<TImportArgsCase> {};

// The crontab may be left out (standard input then), so a switch after the mode is never taken for it.
TEST_P(CliImportArgs, NameTheCrontabAndItsOptions) {
    // There is no flag for the window here: each row must yield a request, if only one that
    // carries an error.
    const TImportArgsCase& c = GetParam();
    const auto request = ParseCliArguments(c.Arguments);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(!request->Error.empty(), c.Refused) << request->Error;
    if (c.Refused)
        return;
    EXPECT_EQ(request->Mode, TCliMode::ImportCrontab);
    EXPECT_EQ(request->Value, c.Value);
    EXPECT_EQ(request->DryRun, c.DryRun);
    EXPECT_EQ(request->System, c.System);
}

// "-" stands for standard input, whether it was typed or no file was named, so both rows expect
// the same value. With "--dry-run" right after the mode the value is still "-" and the switch
// takes effect. The row with "--list" can stand in this table although its mode is another,
// because a refused row returns before the mode is compared.
INSTANTIATE_TEST_SUITE_P(
    Table, CliImportArgs,
    ::testing::Values(
        TImportArgsCase{"File", {"--import-crontab", "tab"}, "tab", false, false, false},
        TImportArgsCase{"StandardInputByDefault", {"--import-crontab"}, "-", false, false, false},
        TImportArgsCase{"StandardInputNamed", {"--import-crontab", "-"}, "-", false, false, false},
        TImportArgsCase{
            "OptionRightAfterTheMode", {"--import-crontab", "--dry-run", "--system"}, "-", true, true, false},
        TImportArgsCase{"FileWithEqualsSign",
                        {"--system", "--import-crontab=/etc/crontab"},
                        "/etc/crontab",
                        false,
                        true,
                        false},
        TImportArgsCase{"ListTakesNoDryRun", {"--list", "--dry-run"}, "", false, false, true},
        TImportArgsCase{"TwoFiles", {"--import-crontab", "a", "b"}, "", false, false, true}),
    TCaseName());

// Unlike the other tables this one holds the message itself, so a changed wording in the parser
// has to be changed here too. Before is the text given after "--run", such as "2", and stays empty
// without it.
struct TOutputArgsCase : TNamedCase {
    std::vector<std::string> Arguments;
    std::string Before;
    bool Follow;
    const char* Error; // empty when the arguments make the command
};

class CliOutputArgs : public ::testing::TestWithParam<TOutputArgsCase> {};

// --run after --output is the number of an earlier run, not the mode that runs a job.
TEST_P(CliOutputArgs, NameTheRunOrFollowIt) {
    const TOutputArgsCase& c = GetParam();
    const auto request = ParseCliArguments(c.Arguments);
    ASSERT_TRUE(request.has_value());
    // Checked for accepted and refused rows alike; an accepted row expects the empty text.
    EXPECT_EQ(request->Error, c.Error);
    // Goes by the request's own error, not the row's: if a row that should pass is refused, the
    // line above has already failed and the fields are not compared as well.
    if (!request->Error.empty())
        return;
    EXPECT_EQ(request->Mode, TCliMode::Output);
    // The title is fixed here and not part of the row, so a new accepted row has to ask for
    // "Sicherung" as well.
    EXPECT_EQ(request->Value, "Sicherung");
    EXPECT_EQ(request->Before, c.Before);
    EXPECT_EQ(request->Follow, c.Follow);
}

// The refused rows each pin one cause: "zwei" is not a number, "--follow" excludes "--run" even
// with a valid number, and "--output" needs a title. "--run 2" is accepted and leaves the mode at
// Output with Before "2".
INSTANTIATE_TEST_SUITE_P(
    Table, CliOutputArgs,
    ::testing::Values(TOutputArgsCase{"LastRun", {"--output", "Sicherung"}, "", false, ""},
                      TOutputArgsCase{"EarlierRun", {"--output=Sicherung", "--run", "2"}, "2", false, ""},
                      TOutputArgsCase{"Follow", {"--output", "Sicherung", "--follow"}, "", true, ""},
                      TOutputArgsCase{"RunIsNoNumber",
                                      {"--output", "Sicherung", "--run", "zwei"},
                                      "",
                                      false,
                                      "--run erwartet eine Zahl (0 für den letzten Lauf)."},
                      TOutputArgsCase{"FollowAndRun",
                                      {"--output", "Sicherung", "--follow", "--run", "1"},
                                      "",
                                      false,
                                      "--follow und --run lassen sich nicht verbinden."},
                      TOutputArgsCase{"NoTitle", {"--output"}, "", false, "--output erwartet einen Wert."}),
    TCaseName());

} // namespace
} // namespace vmc::test
