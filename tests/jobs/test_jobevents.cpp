// The events of a job of the kind frEvent: how the job file keeps them, how the list describes them, when
// the job runs next and which chains would run in a circle.
#include "case_name.h"
#include "jobfile_fixture.h"
#include "vmc_clock.h"
#include "vmc_jobevents.h"
#include "vmc_nextrunplan.h"
#include "vmc_schedtext.h"

#include <gtest/gtest.h>

using namespace vmc;
using vmc::test::FillWorkedExample;
using vmc::test::ReadFixture;
using vmc::test::TNamedCase;

namespace vmc {
// GoogleTest finds this function by argument-dependent lookup, so it has to stand in the namespace
// of TChainLink. Without it a failed comparison of links would show raw bytes instead of outcome
// and id.
void PrintTo(const TChainLink& link, std::ostream* out) {
    *out << ChainOutcomeText(link.Outcome) << ' ' << link.JobId;
}
} // namespace vmc

namespace {

// Adds an active event job to the storage and returns a reference to it. The tests go on using
// that reference after they have added further jobs, so the list must keep each job at a fixed
// address. No id is set here; the tests ask the new job for its own.
TScheduledJob& EventJob(TJobStorage& storage, const std::string& title, const std::vector<TChainLink>& links,
                        bool afterAll = true) {
    TScheduledJob& job = *storage.JobList().Add();
    job.Active = true;
    job.Title = title;
    job.Frequency = frEvent;
    job.Events.AfterAll = afterAll;
    SetChainLinks(job.Events, links);
    return job;
}

} // namespace

// The events come after the id, only where they differ from a job without them, so that every file
// written before them reads and writes back byte for byte.
TEST(JobFileEvents, AreWrittenAfterTheIdOnlyWhenSetAndReadBack) {
    TJobStorage storage;
    FillWorkedExample(storage);
    const std::string first = storage.JobList().Items(0)->Id();
    // The first predecessor is a real job, whose id is put into the expected text; "4711" belongs
    // to no job and must still be kept as it is. AfterAll is false, which is the value the file
    // leaves out, so the expected element starts with AfterJobs at once.
    TScheduledJob& job = EventJob(storage, "Bericht", {{first, coSucceeded}, {"4711", coEnded}}, false);
    job.SetId("a0b1c2d3-0000-4000-8000-000000000001");
    // An event job without any event: its Id must not be followed by an Events element, not even
    // an empty one.
    TScheduledJob& bare = EventJob(storage, "Ohne", {}, false);
    const std::string doc = WriteJobDocument(storage);
    const std::string events = "<Id>a0b1c2d3-0000-4000-8000-000000000001</Id>\r\n"
                               "        <Events>\r\n"
                               "          <AfterJobs Count=\"2\">\r\n"
                               "            <l0>succeeded " +
                               first +
                               "</l0>\r\n"
                               "            <l1>ended 4711</l1>\r\n"
                               "          </AfterJobs>\r\n"
                               "        </Events>\r\n"
                               "      </o>";
    EXPECT_NE(doc.find(events), std::string::npos) << doc;
    EXPECT_NE(doc.find("<Frequency>frEvent</Frequency>"), std::string::npos);
    EXPECT_EQ(doc.find("<Id>" + bare.Id() + "</Id>\r\n        <Events"), std::string::npos) << doc;

    TJobStorage back;
    EXPECT_EQ(ReadJobDocument(back, doc), "");
    ASSERT_EQ(back.JobList().Count(), 3);
    const TScheduledJob& read = *back.JobList().Items(1);
    EXPECT_EQ(read.Frequency, frEvent);
    EXPECT_FALSE(read.Events.AfterAll);
    EXPECT_EQ(ChainLinks(read.Events), (std::vector<TChainLink>{{first, coSucceeded}, {"4711", coEnded}}));
    // Comparing the whole text again also covers the ids and the job without events, which the
    // checks above do not look at.
    EXPECT_EQ(WriteJobDocument(back), doc);

    job.Events.AfterAll = true;
    EXPECT_NE(WriteJobDocument(storage).find("<Events>\r\n          <AfterAll>1</AfterAll>\r\n"),
              std::string::npos);
    bare.Events.OnNetwork = true;
    const std::string network = WriteJobDocument(storage);
    EXPECT_NE(
        network.find("<Id>" + bare.Id() +
                     "</Id>\r\n        <Events>\r\n          <OnNetwork>1</OnNetwork>\r\n        </Events>"),
        std::string::npos)
        << network;
    // The storage already holds three jobs from the first reading. Reading must replace them: if
    // it appended, Items(2) would still be the old job without OnNetwork and the check would fail.
    ReadJobDocument(back, network);
    EXPECT_TRUE(back.JobList().Items(2)->Events.OnNetwork);
    bare.Events.OnLogOn = true;
    ReadJobDocument(back, WriteJobDocument(storage));
    EXPECT_TRUE(back.JobList().Items(2)->Events.OnLogOn);

    ReadJobDocument(back, ReadFixture("worked_example.xml"));
    EXPECT_TRUE(back.JobList().Items(0)->Events.AfterJobs.empty());
    EXPECT_EQ(WriteJobDocument(back), ReadFixture("worked_example.xml"));
}

// A line the program did not write names no job: the predecessor counts as missing.
TEST(JobFileEvents, AnUnreadableLineIsAMissingPredecessor) {
    TJobEvents events;
    // Three kinds of line: a known outcome with an id, an unknown outcome, and an outcome without
    // an id. The second loses its id "abc" too, so it cannot be taken for a link to that job with
    // a guessed outcome. Both faulty lines become an empty id with coEnded, and stay in the list
    // rather than vanish, so that the chain is seen to be incomplete.
    events.AfterJobs = {"succeeded abc", "sometimes abc", "ended"};
    const std::vector<TChainLink> links = ChainLinks(events);
    EXPECT_EQ(links, (std::vector<TChainLink>{{"abc", coSucceeded}, {"", coEnded}, {"", coEnded}}));
    TJobList none;
    EXPECT_EQ(PredecessorText(none, links[1]), "Vorgänger fehlt (beendet)");
}

TEST(ScheduleText, EventDescriptions) {
    TJobStorage storage;
    const std::string a = EventJob(storage, "Sicherung", {}).Id();
    const std::string b = EventJob(storage, "Abgleich", {}).Id();
    struct Case : TNamedCase {
        std::vector<TChainLink> Links;
        bool AfterAll;
        const char* Text;
    };
    // AfterAll chooses the word between predecessors, "und" when true and "oder" when false. A
    // predecessor whose id is not in the list keeps its place and its outcome in the sentence, and
    // the note "Vorgänger fehlt" is added once at the end.
    const Case cases[] = {
        {{"None"}, {}, true, "bei Ereignis (keines gewählt)"},
        {{"One"}, {{a, coSucceeded}}, true, "nach Aufgabe \"Sicherung\" (erfolgreich)"},
        {{"All"},
         {{a, coFailed}, {b, coEnded}},
         true,
         "nach Aufgabe \"Sicherung\" (fehlgeschlagen) und Aufgabe \"Abgleich\" (beendet)"},
        {{"Any"},
         {{a, coEnded}, {b, coSucceeded}},
         false,
         "nach Aufgabe \"Sicherung\" (beendet) oder Aufgabe \"Abgleich\" (erfolgreich)"},
        {{"Missing"},
         {{a, coSucceeded}, {"gone", coFailed}},
         true,
         "nach Aufgabe \"Sicherung\" (erfolgreich) und einer gelöschten Aufgabe (fehlgeschlagen); Vorgänger "
         "fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // ScheduleDescription is given the job alone and still names the predecessors by their
        // titles, so all these jobs have to lie in the same storage.
        const TScheduledJob& job = EventJob(storage, "Bericht", c.Links, c.AfterAll);
        EXPECT_EQ(ScheduleDescription(job), c.Text);
    }
    TScheduledJob& network = EventJob(storage, "Netz", {});
    network.Events.OnNetwork = true;
    EXPECT_EQ(ScheduleDescription(network), "wenn eine Netzwerkverbindung hergestellt wird");
    // AfterAll is still true from EventJob, but it only binds the predecessors to each other. The
    // network event is an alternative to them and is joined with "oder".
    SetChainLinks(network.Events, {{a, coSucceeded}});
    EXPECT_EQ(ScheduleDescription(network),
              "nach Aufgabe \"Sicherung\" (erfolgreich) oder wenn eine Netzwerkverbindung hergestellt wird");
    // Set last, yet named before the network event: the order of the sentence is fixed and does
    // not follow the order in which the events were set.
    network.Events.OnLogOn = true;
    EXPECT_EQ(
        ScheduleDescription(network),
        "nach Aufgabe \"Sicherung\" (erfolgreich) oder bei der Anmeldung und beim Entsperren des Bildschirms "
        "oder wenn eine Netzwerkverbindung hergestellt wird");
}

// Only a pending event makes the job due; a planned repetition comes first, as with every other kind.
TEST(NextRunPlan, EventJobsAreDueWhenAnEventIsPending) {
    TJobStorage storage;
    TScheduledJob& job = EventJob(storage, "Bericht", {});
    const TDateTime now = EncodeDateTime(2026, 3, 5, 10, 0, 0);
    // Without a pending event the reason is nrEvent with the time 0, which means that no moment is
    // known, not that the job is due.
    TNextRun next = NextRun(job, now);
    EXPECT_EQ(next.Reason, nrEvent);
    EXPECT_EQ(next.Time, 0);
    EXPECT_EQ(NextRunText(next, job), "bei Ereignis");
    EXPECT_STREQ(NextRunReasonKey(nrEvent), "event");

    // One field does two things: when it is not empty the job is due now, and its text is shown in
    // brackets as the cause.
    job.FEventPending = "nach Aufgabe \"A\" (erfolgreich)";
    next = NextRun(job, now);
    EXPECT_EQ(ToMSecs(next.Time), ToMSecs(now));
    EXPECT_EQ(NextRunText(next, job), "bei Ereignis (nach Aufgabe \"A\" (erfolgreich))");

    // The retry is due at 10:05 and the event is pending already at 10:00, but the retry is still
    // what NextRun reports.
    job.FRetryDue = EncodeDateTime(2026, 3, 5, 10, 5, 0);
    EXPECT_EQ(NextRun(job, now).Reason, nrRetry);
    // The event is still pending here, so this shows that an inactive job is not started by one.
    job.Active = false;
    job.FRetryDue = 0;
    EXPECT_EQ(NextRun(job, now).Reason, nrNever);
}

// "nach allen" needs each predecessor since the job's own last run, "nach einer" any one.
TEST(ChainRules, ReadyAfterAllOrAnySinceTheLastRun) {
    TJobStorage storage;
    TScheduledJob& job = EventJob(storage, "Bericht", {{"a", coEnded}, {"b", coEnded}});
    const TDateTime t = EncodeDateTime(2026, 3, 5, 10, 0, 0);
    job.SetLastRun(t);
    // The times are in days, so 1.0 / 24 is an hour: a ended at 09:00, the job last ran at 10:00
    // and b ended at 11:00. Only b counts, which is enough for "any" but not for "all".
    NoteChainMet(job, "a", t - 1.0 / 24);
    NoteChainMet(job, "b", t + 1.0 / 24);
    EXPECT_FALSE(ChainReady(job)) << "a ended before the last run";
    job.Events.AfterAll = false;
    EXPECT_TRUE(ChainReady(job));
    job.Events.AfterAll = true;
    // The new moment, 12:00, replaces the 09:00 noted for a instead of adding a third entry; the
    // size check below holds that to one entry for each predecessor.
    NoteChainMet(job, "a", t + 2.0 / 24);
    EXPECT_TRUE(ChainReady(job));
    EXPECT_EQ(job.FChainMet.size(), 2u);
}

TEST(ChainRules, CirclesAreFoundWithTheJobsTheyRunThrough) {
    TJobStorage storage;
    TScheduledJob& a = EventJob(storage, "A", {});
    TScheduledJob& b = EventJob(storage, "B", {{a.Id(), coSucceeded}});
    TScheduledJob& c = EventJob(storage, "C", {{b.Id(), coEnded}, {a.Id(), coFailed}});
    TScheduledJob& d = EventJob(storage, "D", {});
    struct Case : TNamedCase {
        const TScheduledJob* Job;
        std::vector<TChainLink> Links;
        std::vector<std::string> Circle;
    };
    // The links to test are passed in and not stored, so a choice can be checked before the job
    // takes it over. In "ThreeJobs" D has no predecessors and leads nowhere, then C is followed. C
    // names B before A, so the circle found is A, C, B, A and not the shorter A, C, A: links are
    // followed in their order and the first circle counts. In the diamond A is reached twice,
    // through B and C, but D never again, so there is no circle.
    const Case cases[] = {
        {{"ItsOwnPredecessor"}, &a, {{a.Id(), coEnded}}, {"A", "A"}},
        {{"TwoJobs"}, &a, {{b.Id(), coEnded}}, {"A", "B", "A"}},
        {{"ThreeJobs"}, &a, {{d.Id(), coEnded}, {c.Id(), coSucceeded}}, {"A", "C", "B", "A"}},
        {{"DiamondIsNoCircle"}, &d, {{b.Id(), coEnded}, {c.Id(), coEnded}}, {}},
        {{"MissingPredecessor"}, &a, {{"gone", coEnded}}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(ChainCircle(storage.JobList(), k.Job->Id(), k.Job->Title, k.Links), k.Circle);
    }
}
