/*
 * Fixes the format of the job file from both sides: the exact text WriteJobDocument produces and
 * what ReadJobDocument accepts, corrects or refuses. Most tests fill a TJobStorage, look for
 * pieces of the written text and read it into a second storage; others pass hand-made text through
 * ReadError, which turns a value error into its message. Newer settings are written only when they
 * differ from their defaults, and reading a file without them must bring the defaults back.
 * Several tests therefore read the fixture over a storage holding other values and expect it to
 * come out byte for byte. The last test covers the exit code lists.
 */
#include "case_name.h"
#include "jobfile_fixture.h"
#include "vmc_exitcodes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vmc;
using namespace vmc::test;

namespace {

// The document of a storage with one job whose properties are set by 'setup'.
std::string WrittenJob(void (*setup)(TScheduledJob&)) {
    // The setup is a plain function pointer, so the lambdas in the tables cannot capture anything.
    TJobStorage storage;
    setup(*storage.JobList().Add());
    return WriteJobDocument(storage);
}

// EXPECT_EQ is used because the fatal ASSERT_EQ only compiles in functions that return void; a
// wrong count is reported but does not end the test here. The reference is valid only as long as
// the storage is.
TScheduledJob& OnlyJob(TJobStorage& storage) {
    EXPECT_EQ(storage.JobList().Count(), 1);
    return *storage.JobList().Items(0);
}

// Reads a document; returns the value error text, empty when reading succeeded.
std::string ReadError(TJobStorage& storage, const std::string& text) {
    // Only EJobFileError is turned into text; any other exception leaves the function and fails
    // the test. What was read before the error stays in the storage, where the tests can look at
    // it.
    try {
        ReadJobDocument(storage, text);
    } catch (const EJobFileError& e) {
        return e.what();
    }
    return {};
}

} // namespace

// The job's id follows every other element of the job; older readers skip it.
TEST(JobFile, WorkedExampleComesOutByteForByte) {
    TJobStorage storage;
    FillWorkedExample(storage);
    int ids = 0;
    // The fixture holds no ids, so the id lines are taken out before the comparison. Their count
    // is checked separately, so that a missing id would not go unnoticed.
    EXPECT_EQ(WithoutIdLines(WriteJobDocument(storage), &ids), ReadFixture("worked_example.xml"));
    EXPECT_EQ(ids, 1);
}

TEST(JobFile, WorkedExampleReadsBackToTheSameStorage) {
    TJobStorage storage;
    // LoadFromFile does more than ReadJobDocument: it also gives an id to a job whose file has
    // none, which is why one id line is counted at the end of this test.
    storage.LoadFromFile(std::string(VMC_TEST_DATA) + "/worked_example.xml");
    EXPECT_TRUE(storage.LoadComplete());
    const TScheduledJob& job = OnlyJob(storage);
    EXPECT_TRUE(job.Active);
    EXPECT_EQ(job.Title, "Sicherung");
    // 31 is 1 + 2 + 4 + 8 + 16, the five lowest of the seven day bits.
    EXPECT_EQ(job.WeekDays.Bits(), 31);
    EXPECT_EQ(ToMSecs(job.LastRun()), ToMSecs(EncodeDateTime(2007, 3, 5, 17, 0, 2, 125)));
    EXPECT_EQ(job.Interval, 60);
    EXPECT_EQ(job.SuccessMail.Subject, "[velmorCron] Aufgabe erfolgreich ausgeführt");
    EXPECT_EQ(storage.MaxLogLines, 1000);
    int ids = 0;
    EXPECT_EQ(WithoutIdLines(WriteJobDocument(storage), &ids), ReadFixture("worked_example.xml"));
    EXPECT_EQ(ids, 1) << "a job first loaded without an id gets one";
}

TEST(JobFile, WriterOmitsAndEncodesValues) {
    struct Case {
        const char* Name;
        void (*Setup)(TScheduledJob&);
        const char* Present;
        const char* Absent;
    };
    // Each row gives a piece of text that must occur and, unless it is null, one that must not.
    // Active is easily misread: a job fresh from Add is inactive and writes 0, while a missing
    // element means active, so an active job leaves it out. A date-time writes only the parts it
    // has: 0 writes nothing, a whole day only the date, and a fraction below one day only the
    // time. A line feed goes into the file as CR LF.
    const Case cases[] = {
        {"active job", [](TScheduledJob& j) { j.Active = true; }, "<o>\r\n        <Hidden>", "<Active>"},
        {"inactive job", [](TScheduledJob&) {}, "<Active>0</Active>", nullptr},
        {"weekday set",
         [](TScheduledJob& j) {
             // Friday is given first but Monday is written first: the set has an order of its own
             // and forgets the order of insertion.
             j.WeekDays = {wdFriday, wdMonday};
         },
         "<WeekDays>[wdMonday,wdFriday]</WeekDays>", nullptr},
        {"empty set", [](TScheduledJob&) {}, "<WeekDays>[]</WeekDays>", nullptr},
        {"never run", [](TScheduledJob&) {}, "<Interval>0</Interval>", "<LastRun>"},
        {"time only", [](TScheduledJob& j) { j.StartTime = EncodeTime(8, 0, 0); },
         "<StartTime>08:00:00.000</StartTime>", nullptr},
        {"date only", [](TScheduledJob& j) { j.SetLastRun(EncodeDate(2007, 3, 5)); },
         "<LastRun>2007-03-05</LastRun>", nullptr},
        {"negative day", [](TScheduledJob& j) { j.Day = -5; }, "<Day>-5</Day>", nullptr},
        {"default integers", [](TScheduledJob&) {}, "<KillProcess>", "<MaxTimeOut>"},
        {"set integer", [](TScheduledJob& j) { j.MaxTimeOut = 15; }, "<MaxTimeOut>15</MaxTimeOut>", nullptr},
        {"escaping", [](TScheduledJob& j) { j.Title = "a&b<c>\"d'"; },
         "<Title>a&amp;b&lt;c&gt;&quot;d&apos;</Title>", nullptr},
        {"line feed", [](TScheduledJob& j) { j.Parameters = "x\ny"; }, "<Parameters>x\r\ny</Parameters>",
         nullptr},
        {"attachments",
         [](TScheduledJob& j) {
             // The empty entry is counted but not written, so Count is 3 with the elements l0 and
             // l2. The number in the name is what lets the reader put "c" back in third place.
             j.FailureMail.Attachments = {"a", "", "c"};
         },
         "<Attachments Count=\"3\">\r\n            <l0>a</l0>\r\n            <l2>c</l2>\r\n          "
         "</Attachments>",
         "<l1>"},
        {"no attachments", [](TScheduledJob&) {}, "<Attachments Count=\"0\" />", nullptr},
    };
    for (const Case& c : cases) {
        const std::string doc = WrittenJob(c.Setup);
        EXPECT_NE(doc.find(c.Present), std::string::npos) << c.Name << "\n" << doc;
        if (c.Absent) {
            EXPECT_EQ(doc.find(c.Absent), std::string::npos) << c.Name;
        }
        // The document ends with its closing tag. A line break after it would make the written
        // file differ from the fixture.
        EXPECT_NE(doc.back(), '\n') << c.Name;
    }
}

TEST(JobFile, StorageOmissions) {
    TJobStorage storage;
    // This text is kept and read back further down; it was made while MaxLogLines still had its
    // default and so does not contain the element.
    std::string doc = WriteJobDocument(storage);
    EXPECT_EQ(doc.find("<JobList"), std::string::npos);
    EXPECT_EQ(doc.find("<MaxLogLines"), std::string::npos);
    EXPECT_EQ(doc.find("<SmtpHost"), std::string::npos);
    storage.MaxLogLines = 500;
    EXPECT_NE(WriteJobDocument(storage).find("<MaxLogLines>500</MaxLogLines>"), std::string::npos);

    TJobStorage back;
    // The 7 must not survive: an element missing from the document puts its default, 1000, back
    // into the storage instead of leaving the old value alone.
    back.MaxLogLines = 7;
    ReadJobDocument(back, doc);
    EXPECT_EQ(back.MaxLogLines, 1000);
    EXPECT_EQ(back.JobList().Count(), 0);
}

TEST(JobFile, ValuesRoundTrip) {
    TJobStorage storage;
    storage.SmtpHost = "mail.example.org:2525";
    storage.Pop3Password = "0A1B";
    TScheduledJob* job = storage.JobList().Add();
    // Blanks at the edges, and the Parameters of a single blank, are what an XML reader that trims
    // or drops white space would lose.
    job->Title = "  Leerzeichen & <Sonderzeichen>  ";
    job->Parameters = " ";
    // The line feed becomes CR LF in the file and must come back as a single line feed, or the
    // text would grow with each saving.
    job->Directory = "Zeile 1\nZeile 2";
    job->Frequency = frMonthly;
    job->WeekDay = wdSunday;
    job->WeekDays = TWeekDays(127);
    job->DateTime = EncodeDateTime(2026, 12, 31, 23, 59, 59, 999);
    job->Day = -5;
    job->Interval = 65535;
    // Only l1 is written for this list. The empty entry at the end can be restored from Count
    // alone.
    job->FailureMail.Attachments = {"", "/tmp/b", ""};
    job->FailureMail.Recipient = "a@example.org;b@example.org";

    TJobStorage back;
    ReadJobDocument(back, WriteJobDocument(storage));
    // Equal texts cover the fields that are not checked one by one. A value the writer left out
    // would be missing from both texts, though, so the checks that follow compare with the values
    // set above.
    EXPECT_EQ(WriteJobDocument(back), WriteJobDocument(storage));
    const TScheduledJob& j = OnlyJob(back);
    EXPECT_EQ(j.Title, job->Title);
    EXPECT_EQ(j.Parameters, " ");
    EXPECT_EQ(j.Directory, "Zeile 1\nZeile 2");
    EXPECT_EQ(j.FailureMail.Attachments, job->FailureMail.Attachments);
    EXPECT_EQ(ToMSecs(j.DateTime), ToMSecs(job->DateTime));
}

TEST(JobFile, ReaderParsesValues) {
    struct Case : TNamedCase {
        const char* Element;
        bool (*Check)(const TScheduledJob&);
    };
    // The rows record how lenient the reader is. Element names match in any case and the first of
    // several wins. 70000 in Interval wraps to 4464, the rest after 65536. Text pieces around
    // comments and CDATA sections are joined, but the text of a child element is dropped. A blank
    // before the first weekday name leaves the set empty without an error, although blanks after a
    // comma are skipped. A Count that is not a number gives an empty list.
    const Case cases[] = {
        {"TitleOnlyDefaults", "<Title>x</Title>",
         [](const TScheduledJob& j) { return j.Active && j.Frequency == frOnce; }},
        {"ActiveZero", "<Active>0</Active>", [](const TScheduledJob& j) { return !j.Active; }},
        {"FirstOfAnyCaseWins", "<active>0</active><ACTIVE>1</ACTIVE>",
         [](const TScheduledJob& j) { return !j.Active; }},
        {"WeekDaysWithoutBrackets", "<WeekDays>wdfriday, WDMONDAY</WeekDays>",
         [](const TScheduledJob& j) {
             // Neither the brackets nor the case of the names matters.
             return j.WeekDays == TWeekDays{wdMonday, wdFriday};
         }},
        {"EmptyBrackets", "<WeekDays>[]</WeekDays>",
         [](const TScheduledJob& j) { return j.WeekDays.Empty(); }},
        {"EmptyWeekDays", "<WeekDays></WeekDays>", [](const TScheduledJob& j) { return j.WeekDays.Empty(); }},
        {"LeadingBlankWeekDay", "<WeekDays> wdMonday</WeekDays>",
         [](const TScheduledJob& j) { return j.WeekDays.Empty(); }},
        {"DoubleCommaWeekDays", "<WeekDays>[wdSunday,,  wdMonday]</WeekDays>",
         [](const TScheduledJob& j) {
             // The empty item between the two commas is skipped and is not an error.
             return j.WeekDays == TWeekDays{wdMonday, wdSunday};
         }},
        {"FrequencyUpperCase", "<Frequency>FRWEEKLY</Frequency>",
         [](const TScheduledJob& j) { return j.Frequency == frWeekly; }},
        {"LastRunFraction", "<LastRun>2007-03-05T17:00:02.5</LastRun>",
         [](const TScheduledJob& j) {
             // The digits after the point are a number of milliseconds, not a decimal fraction:
             // ".5" means 5 ms and not 500. The writer puts out three digits, so its own files
             // read the same either way.
             return ToMSecs(j.LastRun()) == ToMSecs(EncodeDateTime(2007, 3, 5, 17, 0, 2, 5));
         }},
        {"LastRunBlanks", "<LastRun> 2007-03-05 T 17:00:02 </LastRun>",
         [](const TScheduledJob& j) {
             return ToMSecs(j.LastRun()) == ToMSecs(EncodeDateTime(2007, 3, 5, 17, 0, 2));
         }},
        {"ShortTime", "<StartTime>8:5:3</StartTime>",
         [](const TScheduledJob& j) { return ToMSecs(j.StartTime) == ToMSecs(EncodeTime(8, 5, 3)); }},
        {"EmptyLastRun", "<LastRun></LastRun>", [](const TScheduledJob& j) { return j.LastRun() == 0; }},
        {"IntervalWraps", "<Interval>70000</Interval>",
         [](const TScheduledJob& j) { return j.Interval == 70000 % 65536; }},
        {"DayWithPlus", "<Day>+3</Day>", [](const TScheduledJob& j) { return j.Day == 3; }},
        {"CharacterReferences", "<Title>&#65;&amp;&lt;&#x42;</Title>",
         [](const TScheduledJob& j) { return j.Title == "A&<B"; }},
        {"BlankTitle", "<Title> </Title>", [](const TScheduledJob& j) { return j.Title == " "; }},
        // Hand-edited text split by comments and CDATA sections is read whole, blank pieces included.
        {"CDataJoined", "<Title><![CDATA[x]]>y</Title>",
         [](const TScheduledJob& j) { return j.Title == "xy"; }},
        {"CommentsDropped", "<Title>a<!--c-->b<!--d--> </Title>",
         [](const TScheduledJob& j) { return j.Title == "ab "; }},
        {"CDataAfterBlank", "<Title> <!--c--><![CDATA[<&>]]></Title>",
         [](const TScheduledJob& j) { return j.Title == " <&>"; }},
        {"ChildElementDropped", "<Title>a<b>x</b>c</Title>",
         [](const TScheduledJob& j) { return j.Title == "ac"; }},
        {"CommentInNumber", "<Interval>6<!--c-->0</Interval>",
         [](const TScheduledJob& j) { return j.Interval == 60; }},
        {"CommentInAttachment",
         "<FailureMail><Attachments Count=\"1\"><l0>a<!--c-->b</l0></Attachments></FailureMail>",
         [](const TScheduledJob& j) { return j.FailureMail.Attachments == TStringList{"ab"}; }},
        {"UnknownElement", "<Unknown>1</Unknown><Hidden>1</Hidden>",
         [](const TScheduledJob& j) { return j.Hidden; }},
        {"AttachmentsByIndex",
         "<FailureMail><Attachments "
         "Count=\"3\"><l2>c</l2><l0>a</l0><l0>x</l0><l7>z</l7></Attachments></FailureMail>",
         [](const TScheduledJob& j) {
             // The first l0 wins over the second, l7 lies outside the Count of 3 and is ignored,
             // and the l1 that is not there leaves an empty entry.
             return j.FailureMail.Attachments == TStringList{"a", "", "c"};
         }},
        {"CountNotANumber", "<FailureMail><Attachments Count=\"zwei\"><l0>a</l0></Attachments></FailureMail>",
         [](const TScheduledJob& j) { return j.FailureMail.Attachments.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJobStorage storage;
        // Fatal on purpose: after a reading error the check would look at a job that is incomplete
        // or absent. It also ends the loop, so the rows after a failing one are not tried.
        ASSERT_EQ(ReadError(storage, DocumentWithJobs(std::string("<o>") + c.Element + "</o>")), "")
            << c.Element;
        EXPECT_TRUE(c.Check(OnlyJob(storage))) << c.Element;
    }
}

TEST(JobFile, EachValueErrorHasItsText) {
    struct Case : TNamedCase {
        const char* Element;
        const char* Error;
    };
    // Number, boolean and name errors quote the faulty text, date errors name the property
    // instead. 4294967296 is 2 to the power of 32 and would turn into 0 if Day wrapped as Interval
    // does, so it is refused. The attachment count 999999999 would fit into 32 bits and is refused
    // all the same, before a list of that length is made. An empty Day is an error, while an empty
    // LastRun simply means 0.
    const Case cases[] = {
        {"BooleanWord", "<Hidden>ja</Hidden>", "Invalid boolean value (ja)."},
        {"UnknownFrequency", "<Frequency>frHourly</Frequency>", "Ungültiges Eigenschaftselement: frHourly"},
        {"UnknownWeekDay", "<WeekDays>[wdMonday,Montag]</WeekDays>",
         "Ungültiges Eigenschaftselement: Montag"},
        {"DayWord", "<Day>drei</Day>", "Invalid integer value (drei)."},
        {"DayEmpty", "<Day></Day>", "Invalid integer value ()."},
        {"DayTooLarge", "<Day>4294967296</Day>", "Invalid integer value (4294967296)."},
        {"LastRunNoSuchDate", "<LastRun>2007-02-30</LastRun>", "Error in datetime property LastRun"},
        {"StartTimeHour25", "<StartTime>25:00:00</StartTime>", "Error in datetime property StartTime"},
        {"DateTimeWord", "<DateTime>gestern</DateTime>", "Error in datetime property DateTime"},
        {"AttachmentCountTooLarge", "<FailureMail><Attachments Count=\"999999999\" /></FailureMail>",
         "Invalid integer value (999999999)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJobStorage storage;
        EXPECT_EQ(ReadError(storage, DocumentWithJobs(std::string("<o>") + c.Element + "</o>")), c.Error);
    }
}

TEST(JobFile, ValueErrorKeepsWhatWasReadBefore) {
    TJobStorage storage;
    const std::string doc =
        "<data><TJobStorage><SmtpHost>smtp</SmtpHost><JobList>"
        "<o><Title>eins</Title></o>"
        "<o><KillProcess>1</KillProcess><Hidden>vielleicht</Hidden><Title>zwei</Title></o>"
        "<o><Title>drei</Title></o>"
        "</JobList><RestartAfterCrash>1</RestartAfterCrash></TJobStorage></data>";
    // The fault is the Hidden value of the second job; the checks below show how far the reading
    // got.
    EXPECT_EQ(ReadError(storage, doc), "Invalid boolean value (vielleicht).");
    // Properties are read in their declared order: those before the fault are kept, those after it are not.
    EXPECT_EQ(storage.SmtpHost, "smtp");
    // It stands after the job list in the document but was read before it, so the order of the
    // elements in the file does not decide what is kept.
    EXPECT_TRUE(storage.RestartAfterCrash);
    // The second job stays in the list with what it had received; the third was never reached.
    ASSERT_EQ(storage.JobList().Count(), 2);
    EXPECT_EQ(storage.JobList().Items(1)->Title, "zwei");
    // KillProcess stands before the faulty Hidden in the text but is declared after it, so its 1
    // was not taken over. With Title it is the other way round.
    EXPECT_FALSE(storage.JobList().Items(1)->KillProcess);
}

TEST(JobFile, AttrFormatAndRootChoices) {
    TJobStorage storage;
    const std::string doc =
        "<anything PropFormat=\"ATTR\"><tjobstorage SmtpHost=\"h\" MaxLogLines=\"50\"><JobList>"
        "<o Title=\"a&amp;b\" Active=\"0\" Frequency=\"frDaily\">"
        "<SuccessMail Subject=\"s\"><Attachments Count=\"2\" l1=\"x\" /></SuccessMail>"
        "</o></JobList></tjobstorage></anything>";
    // In the attribute format simple values are attributes, while lists and nested objects remain
    // elements. The name of the root does not matter, and the names below it match in any case.
    EXPECT_EQ(ReadError(storage, doc), "");
    EXPECT_EQ(storage.SmtpHost, "h");
    EXPECT_EQ(storage.MaxLogLines, 50);
    const TScheduledJob& job = OnlyJob(storage);
    EXPECT_EQ(job.Title, "a&b");
    EXPECT_FALSE(job.Active);
    EXPECT_EQ(job.Frequency, frDaily);
    EXPECT_EQ(job.SuccessMail.Subject, "s");
    // Only l1 is given for a Count of 2, so the entry before it is empty, just as in the element
    // format.
    EXPECT_EQ(job.SuccessMail.Attachments, (TStringList{"", "x"}));

    TJobStorage refused;
    refused.SmtpHost = "bleibt";
    EXPECT_EQ(
        ReadError(refused,
                  "<data PropFormat=\"Auto\"><TJobStorage><SmtpHost>neu</SmtpHost></TJobStorage></data>"),
        "Auto PropFormat not allowed here.");
    // The unsupported format is refused before anything is touched: the old host is neither
    // overwritten nor reset. A value error, by contrast, leaves a storage that is partly filled.
    EXPECT_EQ(refused.SmtpHost, "bleibt");

    TJobStorage other;
    // A document without a TJobStorage element is no error; the storage simply has its defaults.
    EXPECT_EQ(ReadError(other, "<data><Fremd><SmtpHost>x</SmtpHost></Fremd></data>"), "");
    EXPECT_EQ(other.SmtpHost, "");
    EXPECT_EQ(other.MaxLogLines, 1000);
}

TEST(JobFile, OnceJobThatHasRunComesBackSuspended) {
    TJobStorage storage;
    ReadJobDocument(storage,
                    DocumentWithJobs("<o><Frequency>frOnce</Frequency><LastRun>2007-03-05</LastRun></o>"
                                     "<o><Frequency>frDaily</Frequency><LastRun>2007-03-05</LastRun></o>"
                                     "<o><Frequency>frOnce</Frequency></o>"));
    ASSERT_EQ(storage.JobList().Count(), 3);
    // The document has no element for this state. It follows from the frequency and the last run:
    // a job to be run once is suspended only if it has a last run, and a daily one is not
    // suspended by having one.
    EXPECT_TRUE(storage.JobList().Items(0)->FSuspended);
    EXPECT_FALSE(storage.JobList().Items(1)->FSuspended);
    EXPECT_FALSE(storage.JobList().Items(2)->FSuspended);
}

// Files of builds that knew nothing of the mail log-in and encryption must come back unchanged, so these
// settings are written only when they were changed, and then after everything older.
TEST(JobFile, MailSecuritySettingsAppearOnlyWhenSetAndAfterTheJobs) {
    TJobStorage storage;
    FillWorkedExample(storage);
    storage.SmtpEncryption = meStartTls;
    storage.SmtpAuth = true;
    storage.SmtpUser = "cron@example.org";
    storage.SmtpPassword = "0A1B";
    const std::string doc = WriteJobDocument(storage);
    const std::string expectedTail = "  </JobList>\r\n"
                                     "    <SmtpEncryption>meStartTls</SmtpEncryption>\r\n"
                                     "    <SmtpAuth>1</SmtpAuth>\r\n"
                                     "    <SmtpUser>cron@example.org</SmtpUser>\r\n"
                                     "    <SmtpPassword>0A1B</SmtpPassword>\r\n"
                                     "  </TJobStorage>\r\n</data>";
    // Comparing the end of the document fixes three things at once: the order of the new elements,
    // their place behind the job list, and that nothing else follows them.
    EXPECT_TRUE(doc.ends_with(expectedTail)) << doc;

    TJobStorage back;
    ReadJobDocument(back, doc);
    EXPECT_EQ(back.SmtpEncryption, meStartTls);
    EXPECT_TRUE(back.SmtpAuth);
    EXPECT_EQ(back.SmtpUser, "cron@example.org");
    EXPECT_EQ(back.SmtpPassword, "0A1B");

    // The storage still holds the settings read above. The fixture does not mention them, so each
    // has to fall back to its default, or settings of one file would pass into the next.
    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_EQ(back.SmtpEncryption, meNone);
    EXPECT_FALSE(back.SmtpAuth);
    EXPECT_EQ(back.SmtpUser, "");
    // No id lines need to be taken out here, since ReadJobDocument, unlike LoadFromFile, does not
    // give an id to a job that has none.
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// The run history's settings and the spacing of runs made up follow the same rule: written only when
// changed, so older files come back unchanged.
TEST(JobFile, HistoryAndCatchUpSettingsAppearOnlyWhenChanged) {
    TJobStorage storage;
    FillWorkedExample(storage);
    // All three differ from their defaults, which are 90, true and 5. A false or a 0 is therefore
    // written out like any other value: leaving out CatchUpSpacing because it is 0 would bring it
    // back as 5.
    storage.HistoryDays = 30;
    storage.NotifyOnFailure = false;
    storage.CatchUpSpacing = 0;
    const std::string doc = WriteJobDocument(storage);
    EXPECT_TRUE(doc.ends_with("  </JobList>\r\n"
                              "    <HistoryDays>30</HistoryDays>\r\n"
                              "    <NotifyOnFailure>0</NotifyOnFailure>\r\n"
                              "    <CatchUpSpacing>0</CatchUpSpacing>\r\n"
                              "  </TJobStorage>\r\n</data>"))
        << doc;
    TJobStorage back;
    ReadJobDocument(back, doc);
    EXPECT_EQ(back.HistoryDays, 30);
    EXPECT_FALSE(back.NotifyOnFailure);
    EXPECT_EQ(back.CatchUpSpacing, 0);

    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_EQ(back.HistoryDays, 90);
    EXPECT_TRUE(back.NotifyOnFailure);
    EXPECT_EQ(back.CatchUpSpacing, 5);
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// The file of a private server's authority likewise, after every setting before it.
TEST(JobFile, AuthorityFileAppearsOnlyWhenSetAndLast) {
    TJobStorage storage;
    FillWorkedExample(storage);
    // This neighbour is changed as well so that the position can be seen: the file name has to
    // come after it. CatchUpSpacing keeps its default and leaves no gap between the two.
    storage.NotifyOnFailure = false;
    storage.SmtpCaFile = "/home/anna/.config/velmor/firma-ca.pem";
    const std::string doc = WriteJobDocument(storage);
    EXPECT_TRUE(doc.ends_with("    <NotifyOnFailure>0</NotifyOnFailure>\r\n"
                              "    <SmtpCaFile>/home/anna/.config/velmor/firma-ca.pem</SmtpCaFile>\r\n"
                              "  </TJobStorage>\r\n</data>"))
        << doc;
    TJobStorage back;
    ReadJobDocument(back, doc);
    EXPECT_EQ(back.SmtpCaFile, storage.SmtpCaFile);

    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_EQ(back.SmtpCaFile, "");
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// A job's failure handling follows the same rule: its elements come after the older ones and only when
// changed, so older files come back unchanged.
TEST(JobFile, FailureHandlingAppearsOnlyWhenChanged) {
    TJobStorage storage;
    FillWorkedExample(storage);
    TScheduledJob& job = *storage.JobList().Items(0);
    // RetryMinutes and NotifyRecovery have defaults other than zero, 5 and true, so a false
    // NotifyRecovery must be written to survive the reading.
    job.SuccessExitCodes = "0 3";
    job.RetryCount = 3;
    job.RetryMinutes = 10;
    job.NotifyRecovery = false;
    job.OverdueHours = 26;
    const std::string doc = WriteJobDocument(storage);
    const std::string added = "<SuccessExitCodes>0 3</SuccessExitCodes>\r\n"
                              "        <RetryCount>3</RetryCount>\r\n"
                              "        <RetryMinutes>10</RetryMinutes>\r\n"
                              "        <NotifyRecovery>0</NotifyRecovery>\r\n"
                              "        <OverdueHours>26</OverdueHours>\r\n";
    // Searched for as one piece, so the five elements must stand in this order with nothing
    // between them. The end of the document cannot be compared as in the tests above, because the
    // job's closing tag and the storage's follow.
    EXPECT_NE(doc.find(added), std::string::npos) << doc;
    TJobStorage back;
    ReadJobDocument(back, doc);
    const TScheduledJob& read = *back.JobList().Items(0);
    EXPECT_EQ(read.SuccessExitCodes, "0 3");
    EXPECT_EQ(read.RetryCount, 3);
    EXPECT_EQ(read.RetryMinutes, 10);
    EXPECT_FALSE(read.NotifyRecovery);
    EXPECT_EQ(read.OverdueHours, 26);

    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_EQ(back.JobList().Items(0)->RetryMinutes, 5);
    EXPECT_TRUE(back.JobList().Items(0)->NotifyRecovery);
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// The conditions come after the id, each only when it differs from its default, so files without them
// come back unchanged.
TEST(JobFile, ConditionsAppearAfterTheIdOnlyWhenChanged) {
    TJobStorage storage;
    FillWorkedExample(storage);
    TScheduledJob& job = *storage.JobList().Items(0);
    // Every condition is moved away from its default, or its element would be missing from the
    // expected text; for ConditionWaitHours the default is 24, not 0.
    job.OnlyOnMains = true;
    job.EndOnBattery = true;
    job.OnlyOnNetwork = true;
    job.NotMetered = true;
    job.RequiredFolder = "/media/Sicherung";
    job.ConditionWaitHours = 12;
    job.LowPriority = true;
    job.PreventSleep = true;
    const std::string doc = WriteJobDocument(storage);
    // The closing tag of the id is part of the searched text, which fixes the place of the
    // conditions directly behind it.
    const std::string added = "</Id>\r\n"
                              "        <OnlyOnMains>1</OnlyOnMains>\r\n"
                              "        <EndOnBattery>1</EndOnBattery>\r\n"
                              "        <OnlyOnNetwork>1</OnlyOnNetwork>\r\n"
                              "        <NotMetered>1</NotMetered>\r\n"
                              "        <RequiredFolder>/media/Sicherung</RequiredFolder>\r\n"
                              "        <ConditionWaitHours>12</ConditionWaitHours>\r\n"
                              "        <LowPriority>1</LowPriority>\r\n"
                              "        <PreventSleep>1</PreventSleep>\r\n";
    EXPECT_NE(doc.find(added), std::string::npos) << doc;
    TJobStorage back;
    ReadJobDocument(back, doc);
    const TScheduledJob& read = *back.JobList().Items(0);
    EXPECT_TRUE(read.OnlyOnMains && read.EndOnBattery && read.OnlyOnNetwork && read.NotMetered);
    EXPECT_EQ(read.RequiredFolder, "/media/Sicherung");
    EXPECT_EQ(read.ConditionWaitHours, 12);
    EXPECT_TRUE(read.LowPriority);
    EXPECT_TRUE(read.PreventSleep);
    EXPECT_EQ(WriteJobDocument(back), doc);

    // The list is replaced by the fixture's single job, and since that file has no conditions, the
    // job read from it shows the defaults.
    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_FALSE(back.JobList().Items(0)->OnlyOnMains);
    EXPECT_EQ(back.JobList().Items(0)->ConditionWaitHours, 24);
    EXPECT_FALSE(back.JobList().Items(0)->LowPriority);
    EXPECT_FALSE(back.JobList().Items(0)->PreventSleep);
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// Codes is empty when the text must be refused; Stored then has no meaning and is not compared.
struct TExitCodesCase : TNamedCase {
    const char* Text;
    std::optional<std::vector<int32_t>> Codes;
    const char* Stored;
};

class ExitCodeLists : public ::testing::TestWithParam<TExitCodesCase> {};

TEST_P(ExitCodeLists, ParseAndStore) {
    const TExitCodesCase& c = GetParam();
    EXPECT_EQ(ParseExitCodes(c.Text), c.Codes);
    // A refused text has no list, and taking the value of an empty optional would be undefined.
    if (c.Codes) {
        EXPECT_EQ(StoredExitCodes(*c.Codes), c.Stored);
    }
}

// Blanks and commas separate the codes, several in a row count as one, and the stored form has
// single blanks. One bad item refuses the whole list: "0 256" does not become "0". Codes end at
// 255, the largest exit status a Linux process can report. The list holding only 0 is stored as
// empty text, but parsing empty text gives no list, so a stored value cannot be passed to
// ParseExitCodes without handling that case first.
INSTANTIATE_TEST_SUITE_P(Cases, ExitCodeLists,
                         ::testing::Values(TExitCodesCase{"Zero", "0", std::vector<int32_t>{0}, ""},
                                           TExitCodesCase{"Several", " 0  1,23 ",
                                                          std::vector<int32_t>{0, 1, 23}, "0 1 23"},
                                           TExitCodesCase{"Empty", "", std::nullopt, ""},
                                           TExitCodesCase{"TooLarge", "0 256", std::nullopt, ""},
                                           TExitCodesCase{"Negative", "-1", std::nullopt, ""},
                                           TExitCodesCase{"Word", "0 eins", std::nullopt, ""}),
                         TCaseName());
