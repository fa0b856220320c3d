// The job file is read item by item; where an item begins and ends must be found exactly as the XML parser
// finds it, and a broken file must come out as a whole read of it does: the same fault text, the same jobs.
#include "case_name.h"
#include "jobfile_fixture.h"

#include <gtest/gtest.h>

using namespace vmc;
using namespace vmc::test;

namespace {

struct TItemsCase : TNamedCase {
    std::string Document;
    std::string Titles; // the titles of the jobs read, each followed by "|"
    bool Broken;        // a fault of the document: the load is incomplete and says where, as the check does
};

std::string Titles(const TJobStorage& storage) {
    std::string titles;
    for (int i = 0; i < storage.JobList().Count(); ++i)
        titles += storage.JobList().Items(i)->Title + "|";
    return titles;
}

std::string Attr(const std::string& jobs) {
    return DocumentWithJobs(jobs, " PropFormat=\"attr\"");
}

class JobFileItemsTest : public ::testing::TestWithParam<TItemsCase> {};

} // namespace

TEST_P(JobFileItemsTest, ReadAsTheWholeDocumentReads) {
    const TItemsCase& c = GetParam();
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    WriteFile(path, c.Document);
    TJobStorage storage;
    storage.SmtpHost = "vorher";
    ASSERT_NO_THROW(storage.LoadFromFile(path));
    EXPECT_EQ(Titles(storage), c.Titles);
    EXPECT_EQ(storage.LoadComplete(), !c.Broken);
    const std::vector<std::string> problems = CheckJobDocument(c.Document);
    EXPECT_EQ(storage.LoadError(), c.Broken ? problems.back() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, JobFileItemsTest,
    ::testing::Values(
        TItemsCase{"CommentHoldingTags",
                   DocumentWithJobs("<o><Title>a</Title><!-- </o><o> --></o><o><Title>b</Title></o>"), "a|b|",
                   false},
        TItemsCase{"CommentsHoldingStartTags",
                   "<data><!-- <o> --><TJobStorage><JobList><o><!-- <o> --><Title>a</Title></o></JobList>"
                   "</TJobStorage></data>",
                   "a|", false},
        TItemsCase{"CdataHoldingEndTag", DocumentWithJobs("<o><Title><![CDATA[</o>]]></Title></o>"), "</o>|",
                   false},
        TItemsCase{"InstructionHoldingEndTag", DocumentWithJobs("<o><?notiz </o> ?><Title>p</Title></o>"),
                   "p|", false},
        TItemsCase{"QuotedGreaterThanAndSlash", Attr("<o Title=\"a>b/\" Command='x\"/>y'/><o Title='c'></o>"),
                   "a>b/|c|", false},
        TItemsCase{"EmptyItems", DocumentWithJobs("<o/><o />\r\n<o></o>"), "|||", false},
        TItemsCase{"ItemInsideItem", DocumentWithJobs("<o><Title>x</Title><o><Title>y</Title></o></o>"), "x|",
                   false},
        TItemsCase{"DocumentType", "<!DOCTYPE data>" + DocumentWithJobs("<o><Title>d</Title></o>"), "d|",
                   false},
        TItemsCase{"ItemsOutsideTheList",
                   "<data><o><Title>vor</Title></o><TJobStorage><JobList><o><Title>j</Title></o></JobList>"
                   "<SmtpHost><o/>h</SmtpHost></TJobStorage><o/></data>",
                   "j|", false},
        TItemsCase{"UnclosedElementInSecondItem", DocumentWithJobs("<o><Title>a</Title></o><o><Title>b</o>"),
                   "a|b|", true},
        TItemsCase{"FileEndsInsideItem", "<data><TJobStorage><JobList><o><Title>a</Title></o><o><Title>b",
                   "a||", true},
        TItemsCase{"FileEndsInsideComment", DocumentWithJobs("<o><Title>a</Title><!-- </o>"), "a|", true},
        TItemsCase{"BrokenAfterTheStorage",
                   "<data><TJobStorage><JobList><o><Title>a</Title></o></JobList></TJobStorage><o><a></b></"
                   "o></data>",
                   "a|", true},
        TItemsCase{
            "BrokenBeforeTheStorage",
            "<data><x><o><a></b></o></x><TJobStorage><SmtpHost>h</SmtpHost><JobList><o><Title>a</Title></o>"
            "</JobList></TJobStorage></data>",
            "", true},
        TItemsCase{"WrongEndOfTheList", DocumentWithJobs("<o><Title>a</Title></o></JobLIST>"), "a|", true}),
    TCaseName());

// The storage keeps its settings when the fault lies before its element, as the whole read never reaches it.
TEST(JobFileItems, FaultBeforeTheStorageLeavesItsSettings) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    WriteFile(path, "<data><x><o><a></b></o></x><TJobStorage><SmtpHost>h</SmtpHost></TJobStorage></data>");
    TJobStorage storage;
    storage.SmtpHost = "vorher";
    storage.LoadFromFile(path);
    EXPECT_EQ(storage.SmtpHost, "vorher");
    EXPECT_FALSE(storage.LoadComplete());
}

// A list larger than the window the file is read in, with one item larger than the window itself.
TEST(JobFileItems, ItemsAcrossAndBeyondTheReadWindow) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    TJobStorage written;
    for (int i = 0; i < 1500; ++i)
        written.JobList().Add()->Title = "Aufgabe " + std::to_string(i);
    written.JobList().Items(700)->Parameters = std::string(600 * 1024, 'p');
    written.SmtpHost = "danach";
    written.SaveToFile(path);

    TJobStorage storage;
    storage.LoadFromFile(path);
    ASSERT_TRUE(storage.LoadComplete()) << storage.LoadError();
    EXPECT_EQ(WriteJobDocument(storage), WriteJobDocument(written));
}

// A value error ends the load with its text whether the document is whole or broken after it.
TEST(JobFileItems, ValueErrorBeforeAFault) {
    TTempFolder folder;
    const std::string path = folder.File("velmorCron.xml");
    WriteFile(path, DocumentWithJobs("<o><Title>a</Title></o><o><Hidden>ja</Hidden></o><o><Title>c</o>"));
    TJobStorage storage;
    try {
        storage.LoadFromFile(path);
        ADD_FAILURE() << "no value error";
    } catch (const EJobFileError& e) {
        EXPECT_STREQ(e.what(), "Invalid boolean value (ja).");
    }
    EXPECT_EQ(Titles(storage), "a||");
}
