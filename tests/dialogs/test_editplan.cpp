// The job editor's schedule pages: which page shows, what each page stores, and what it keeps.
#include "case_name.h"
#include "edit_fixture.h"
#include "vmc_dlgfields.h"

#include <QSpinBox>

using namespace vmc;
using namespace vmc::test;

namespace {

// The order matters: Days casts the index into this array to TWeekDay, so Monday stands at 0. The
// names are also the endings of the check boxes' object names, so they stay English although the
// dialog shows German text.
const char* const DayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Shorthands for reading the schedule controls. The tests call them inside the callback given to
// OpenNew or OpenEdit and copy the results into locals, which they check once that call has
// returned.
class EditorSchedule : public EditorTest {
protected:
    QTabWidget* Pages() { return Ctl<QTabWidget>("pcFrequency"); }
    // The days checked on the daily or weekly page.
    TWeekDays Days(const char* page) {
        TWeekDays days;
        // For page "Daily" and d = 0 the name becomes "cbDailyMonday" and a checked box adds
        // wdMonday. The joined string is a temporary that lives to the end of the condition, long
        // enough for the lookup.
        for (int d = 0; d < 7; ++d)
            if (Box((std::string("cb") + page + DayNames[d]).c_str())->isChecked())
                days.Include(static_cast<TWeekDay>(d));
        return days;
    }
    QTime TimeOf(const char* name) { return Ctl<QTimeEdit>(name)->time(); }
    int Spin(const char* name) { return Ctl<QSpinBox>(name)->value(); }
};

constexpr TWeekDays WorkingDays{wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday};

// Reads every schedule page of a new job in one go, including the pages that are not in front, and
// then cancels. The locals start from values that differ from the expected ones, so a callback
// that did not run cannot pass.
TEST_F(EditorSchedule, EveryPageStartsFromItsDefaults) {
    int page = -1;
    TWeekDays daily, weekly;
    QTime dailyStart, dailyEnd, weeklyTime, monthlyTime;
    int dailyInterval = 0, weeklyInterval = 0, monthlyDay = 0, monthlyInterval = 0, startup = -1;
    bool fix = false;
    QString num, weekDay;
    OpenNew(
        [&] {
            page = Pages()->currentIndex();
            daily = Days("Daily");
            weekly = Days("Weekly");
            dailyStart = TimeOf("edDailyStartTime");
            dailyEnd = TimeOf("edDailyEndTime");
            dailyInterval = Spin("edDailyInterval");
            weeklyTime = TimeOf("edWeeklyTime");
            weeklyInterval = Spin("edWeeklyInterval");
            fix = Ctl<QRadioButton>("rbMonthlyFix")->isChecked();
            monthlyDay = Spin("edMonthlyDay");
            num = Ctl<QComboBox>("cbMonthlyWeekDayNum")->currentText();
            weekDay = Ctl<QComboBox>("cbMonthlyWeekDay")->currentText();
            monthlyTime = TimeOf("edMonthlyTime");
            monthlyInterval = Spin("edMonthlyInterval");
            startup = Spin("edStartup");
        },
        clCancel);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(daily, WorkingDays);
    EXPECT_EQ(weekly, WorkingDays);
    EXPECT_EQ(dailyStart, QTime(8, 0));
    EXPECT_EQ(dailyEnd, QTime(18, 0));
    EXPECT_EQ(dailyInterval, 60);
    EXPECT_EQ(weeklyTime, QTime(8, 0));
    EXPECT_EQ(weeklyInterval, 1);
    EXPECT_TRUE(fix);
    EXPECT_EQ(monthlyDay, 1);
    EXPECT_EQ(num, "ersten");
    EXPECT_EQ(weekDay, "Montag");
    EXPECT_EQ(monthlyTime, QTime(8, 0));
    EXPECT_EQ(monthlyInterval, 1);
    EXPECT_EQ(startup, 0);
}

// Confirming the dialog without touching a control must change nothing. Fill runs twice, on a job
// in a list of its own that serves as the yardstick and on the job that is edited. The comparison
// therefore also covers fields that the page in front does not show.
TEST_F(EditorSchedule, EachFrequencyRoundTripsUnchanged) {
    // A time without a date: weekly and monthly jobs use DateTime for the time of day alone.
    const TDateTime nineThirty = EncodeTime(9, 30, 0);
    const struct {
        const char* Name;
        std::function<void(TScheduledJob&)> Fill;
    } cases[] = {
        {"einmalig",
         [](TScheduledJob& j) {
             // A leap day with seconds other than zero: date and seconds both have to survive the
             // controls.
             j.Frequency = frOnce, j.DateTime = EncodeDateTime(2008, 2, 29, 23, 59, 58);
         }},
        {"täglich",
         [](TScheduledJob& j) {
             j.Frequency = frDaily, j.WeekDays = TWeekDays{wdSaturday, wdSunday};
             // 1440 is the upper bound of the daily interval box, so this also shows that the
             // bound itself passes unchanged. The 30 seconds of the end time must survive too.
             j.StartTime = EncodeTime(0, 15, 0), j.EndTime = EncodeTime(23, 45, 30), j.Interval = 1440;
             j.RetrieveMissedRun = true;
         }},
        {"wöchentlich",
         [=](TScheduledJob& j) {
             j.Frequency = frWeekly, j.WeekDays = TWeekDays{wdMonday, wdThursday}, j.DateTime = nineThirty;
             // 52 is the highest weekly interval the box takes, as 12 is for the monthly one
             // below.
             j.Interval = 52, j.RetrieveMissedRun = true;
         }},
        {"monatlich fest",
         [=](TScheduledJob& j) {
             j.Frequency = frMonthly, j.Day = 31, j.DateTime = nineThirty, j.Interval = 12;
         }},
        {"monatlich letzter Tag",
         [=](TScheduledJob& j) {
             // Day 0 stands for the last day of the month. It is still the fixed-day form; the
             // weekday form uses negative numbers.
             j.Frequency = frMonthly, j.Day = 0, j.DateTime = nineThirty, j.Interval = 3;
         }},
        {"Start", [](TScheduledJob& j) { j.Frequency = frStartUp, j.StartupWaitMinutes = 90; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The list owns the job that want refers to, so it has to live until the comparisons at
        // the end of the pass are done.
        TJobList expected;
        TScheduledJob& want = *expected.Add();
        c.Fill(want);
        TScheduledJob& job = AddJob();
        c.Fill(job);
        // Passes after the first add their job when a dialog has already been open in this test,
        // so Reopen stands between AddJob and OpenEdit.
        Reopen();
        int page = -1;
        ASSERT_TRUE(OpenEdit(job, [&] { page = Pages()->currentIndex(); }));
        // The tabs lie in the order of TScheduleFrequency, so the index of the page in front can
        // be compared with the frequency directly. Tests that switch pages by passing a frequency
        // as the index rely on the same order.
        EXPECT_EQ(page, want.Frequency);
        EXPECT_EQ(job.Frequency, want.Frequency);
        EXPECT_EQ(job.DateTime, want.DateTime);
        EXPECT_EQ(job.WeekDays, want.WeekDays);
        EXPECT_EQ(job.StartTime, want.StartTime);
        EXPECT_EQ(job.EndTime, want.EndTime);
        EXPECT_EQ(job.Interval, want.Interval);
        EXPECT_EQ(job.Day, want.Day);
        EXPECT_EQ(job.RetrieveMissedRun, want.RetrieveMissedRun);
        EXPECT_EQ(job.StartupWaitMinutes, want.StartupWaitMinutes);
    }
}

// One monthly job as stored, as shown and as stored again after confirming. Day holds both forms:
// 15 is a fixed day, while -1 to -4 mean the first to fourth WeekDay of the month and -5 the last
// one.
struct TMonthlyCase : TNamedCase {
    int32_t Day;
    TWeekDay WeekDay;
    bool ShownFix;
    const char* ShownNum;
    const char* ShownWeekDay;
    // An index into the list of ordinals, counted from 0, so the stored day is -(index + 1):
    // choosing 2, the third, gives -3.
    int ChooseNum; // -1: no change
    // Also an index, but the list follows TWeekDay, which is why the cases can pass wdWednesday
    // here.
    int ChooseWeekDay;
    int32_t StoredDay;
    TWeekDay StoredWeekDay;
};

class EditorMonthly : public EditorSchedule, public ::testing::WithParamInterface<TMonthlyCase> {};

TEST_P(EditorMonthly, WeekDayFormRoundTrips) {
    const TMonthlyCase& c = GetParam();
    TScheduledJob& job = AddJob();
    job.Frequency = frMonthly;
    job.Day = c.Day;
    job.WeekDay = c.WeekDay;
    job.Interval = 1;
    bool fix = false, fixEnabled = false, choiceEnabled = false;
    QString num, weekDay;
    // What the page shows is read before anything is chosen, so the Shown fields describe the job
    // as loaded and the Stored fields the job after the optional change.
    ASSERT_TRUE(OpenEdit(job, [&] {
        fix = Ctl<QRadioButton>("rbMonthlyFix")->isChecked();
        fixEnabled =
            Ctl<QSpinBox>("edMonthlyDay")->isEnabled() && Ctl<QLabel>("txMonthlyDayTen")->isEnabled();
        choiceEnabled = Ctl<QComboBox>("cbMonthlyWeekDayNum")->isEnabled() &&
                        Ctl<QComboBox>("cbMonthlyWeekDay")->isEnabled() &&
                        Ctl<QLabel>("txMonthlyWeekDayOf")->isEnabled();
        num = Ctl<QComboBox>("cbMonthlyWeekDayNum")->currentText();
        weekDay = Ctl<QComboBox>("cbMonthlyWeekDay")->currentText();
        if (c.ChooseNum >= 0) {
            // The job is stored in the form the radio buttons select. A case that starts from a
            // fixed day has to switch to the weekday form first, or the two choices below would
            // not reach the job.
            Click(Ctl<QRadioButton>("rbMonthlyNotFix"));
            Ctl<QComboBox>("cbMonthlyWeekDayNum")->setCurrentIndex(c.ChooseNum);
            Ctl<QComboBox>("cbMonthlyWeekDay")->setCurrentIndex(c.ChooseWeekDay);
        }
    }));
    EXPECT_EQ(fix, c.ShownFix);
    // Exactly one of the two groups is enabled, following the radio button. Each flag joins its
    // controls with "and", so it proves a whole group enabled, but for the disabled group only
    // that at least one control is off.
    EXPECT_EQ(fixEnabled, c.ShownFix);
    EXPECT_EQ(choiceEnabled, !c.ShownFix);
    EXPECT_EQ(num, QString::fromUtf8(c.ShownNum));
    EXPECT_EQ(weekDay, QString::fromUtf8(c.ShownWeekDay));
    EXPECT_EQ(job.Day, c.StoredDay);
    EXPECT_EQ(job.WeekDay, c.StoredWeekDay);
}

// TCaseName turns the Name of a case into part of the test's name. GoogleTest accepts only unique
// names of letters, digits and underscores there, so these are written without spaces or umlauts.
INSTANTIATE_TEST_SUITE_P(
    All, EditorMonthly,
    ::testing::Values(
        // The last Sunday shows as such and stays.
        TMonthlyCase{"LastSunday", -5, wdSunday, false, "letzten", "Sonntag", -1, -1, -5, wdSunday},
        TMonthlyCase{"LastSundayToThirdWednesday", -5, wdSunday, false, "letzten", "Sonntag", 2, wdWednesday,
                     -3, wdWednesday},
        TMonthlyCase{"FirstMonday", -1, wdMonday, false, "ersten", "Montag", -1, -1, -1, wdMonday},
        // A fixed day keeps the stored weekday; the weekday choices show their defaults.
        TMonthlyCase{"FixedDay", 15, wdFriday, true, "ersten", "Montag", -1, -1, 15, wdFriday},
        TMonthlyCase{"FixedDayToFourthTuesday", 15, wdFriday, true, "ersten", "Montag", 3, wdTuesday, -4,
                     wdTuesday},
        // Values no choice stands for show as the nearest choice.
        TMonthlyCase{"OutOfRangeShowsTheNearest", -9, static_cast<TWeekDay>(9), false, "letzten", "Sonntag",
                     -1, -1, -5, wdSunday}),
    TCaseName());

// Turns a weekly job into a monthly one by switching the tab alone. The fields the monthly page
// owns take its defaults, day 1 at 08:00 every month, and not the 09:30 and interval 2 of the
// weekly schedule. What that page does not own stays in the job.
TEST_F(EditorSchedule, FieldsOfOtherFrequenciesAreKeptButShownAsDefaults) {
    TScheduledJob& job = AddJob();
    job.Frequency = frWeekly;
    job.WeekDays = TWeekDays{wdMonday, wdThursday};
    job.DateTime = EncodeTime(9, 30, 0);
    job.Interval = 2;
    job.RetrieveMissedRun = true;
    job.StartTime = EncodeTime(6, 0, 0);
    job.StartupWaitMinutes = 12;
    ASSERT_TRUE(OpenEdit(job, [&] { Pages()->setCurrentIndex(frMonthly); }));
    EXPECT_EQ(job.Frequency, frMonthly);
    EXPECT_EQ(job.Day, 1);
    EXPECT_EQ(job.DateTime, EncodeTime(8, 0, 0));
    EXPECT_EQ(job.Interval, 1);
    EXPECT_EQ(job.WeekDays, (TWeekDays{wdMonday, wdThursday}));
    EXPECT_TRUE(job.RetrieveMissedRun);
    EXPECT_EQ(job.StartTime, EncodeTime(6, 0, 0));
    EXPECT_EQ(job.StartupWaitMinutes, 12);

    TWeekDays weekly;
    // Starts as true, the value the job still holds, so that the false expected below can only
    // come from the box.
    bool retrieve = true;
    Reopen();
    OpenEdit(
        job,
        [&] {
            weekly = Days("Weekly");
            retrieve = Box("cbWeeklyRetrieveMissed")->isChecked();
        },
        clCancel);
    // The job still holds Monday and Thursday, but it is monthly now, so the weekly page shows its
    // defaults and ignores the stored days.
    EXPECT_EQ(weekly, WorkingDays);
    EXPECT_FALSE(retrieve);
}

TEST_F(EditorSchedule, WeekDayBoxesGiveTheSetWithNoDayAllowed) {
    TScheduledJob& job = AddJob();
    job.Frequency = frDaily;
    job.WeekDays = TWeekDays{wdTuesday, wdSunday};
    ASSERT_TRUE(OpenEdit(job, [&] {
        Click(Box("cbDailyTuesday"));
        Click(Box("cbDailySunday"));
    }));
    EXPECT_TRUE(job.WeekDays.Empty());
    // The second round starts from the stored empty set, which must show as seven unchecked boxes.
    // If the page fell back to Monday to Friday, the three clicks would uncheck Monday and
    // Wednesday and leave Tuesday, Thursday, Friday and Saturday.
    Reopen();
    ASSERT_TRUE(OpenEdit(job, [&] {
        for (const char* day : {"cbDailyMonday", "cbDailyWednesday", "cbDailySaturday"})
            Click(Box(day));
    }));
    EXPECT_EQ(job.WeekDays, (TWeekDays{wdMonday, wdWednesday, wdSaturday}));
}

// Numbers outside a box's range, whether loaded from the job or typed, end at the nearer bound,
// and confirming stores that bound: a daily interval of 5000 shows as 1440 and is saved as 1440.
TEST_F(EditorSchedule, SpinBoxesKeepTheirBounds) {
    const struct {
        const char* Name;
        TScheduleFrequency Frequency;
        uint16_t StoredInterval;
        const char* Typed; // nullptr: nothing typed
        int Shown;
        int Confirmed;
    } cases[] = {
        {"edDailyInterval", frDaily, 0, nullptr, 1, 1},
        {"edDailyInterval", frDaily, 5000, nullptr, 1440, 1440},
        {"edDailyInterval", frDaily, 60, "", 1, 1},
        {"edDailyInterval", frDaily, 60, "1440", 1440, 1440},
        {"edWeeklyInterval", frWeekly, 53, nullptr, 52, 52},
        {"edWeeklyInterval", frWeekly, 2, "", 1, 1},
        {"edMonthlyInterval", frMonthly, 13, nullptr, 12, 12},
        {"edMonthlyInterval", frMonthly, 0, "7", 7, 7},
    };
    for (const auto& c : cases) {
        // Several cases share a control, so the trace also names the stored interval and the typed
        // text.
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.StoredInterval) + " '" +
                     (c.Typed ? c.Typed : "") + "'");
        TScheduledJob& job = AddJob();
        job.Frequency = c.Frequency;
        job.Interval = c.StoredInterval;
        job.Day = 1;
        int shown = 0;
        Reopen();
        ASSERT_TRUE(OpenEdit(job, [&] {
            auto* spin = Ctl<QSpinBox>(c.Name);
            // An empty text is not the same as nullptr: it is typed, leaves the box without a
            // number, and the cases expect the lower bound 1 from it.
            if (c.Typed)
                Retype(spin, c.Typed);
            FinishTyping(spin);
            shown = spin->value();
        }));
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(job.Interval, c.Confirmed);
    }
}

// Digits typed past a bound all stay in the box while it has the focus; leaving it pulls the number to
// the nearer bound, as the job then stores it.
struct TTypedCase : TNamedCase {
    TScheduleFrequency Frequency;
    const char* Box;
    const char* Typed;
    int Left; // the value once the focus has left the box
};

class EditorTyped : public EditorSchedule, public ::testing::WithParamInterface<TTypedCase> {};

// Follows a number through real key events. "2000" in the daily box reads "2000" while typing,
// becomes 1440 when Tab moves the focus away, and 1440 is what the job stores.
TEST_P(EditorTyped, NumbersPastABoundKeepTheirDigitsUntilTheBoxIsLeft) {
    const TTypedCase& c = GetParam();
    TScheduledJob& job = AddJob();
    job.Active = true; // the schedule pages show only for an active job
    job.Frequency = c.Frequency;
    job.Interval = 1;
    job.Day = 1;
    QString typed;
    int left = 0;
    bool focused = false;
    ASSERT_TRUE(OpenEdit(job, [&] {
        auto* spin = Ctl<QSpinBox>(c.Box);
        // A control on a tab that is not in front cannot take the focus, so the page has to be
        // switched before setFocus.
        Ctl<QTabWidget>("pcSettings")->setCurrentIndex(1); // "Ausführung"
        FDialog->activateWindow();
        spin->setFocus();
        // Focus arrives through the event loop, so the test waits for it. Without it, Tab would
        // not make the box lose focus and the correction under test would not be triggered.
        focused = QTest::qWaitFor([&] { return spin->hasFocus(); });
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, c.Typed);
        // Has to be read before Tab, since leaving the box replaces the typed digits.
        typed = spin->text();
        QTest::keyClick(spin, Qt::Key_Tab);
        left = spin->value();
    }));
    EXPECT_TRUE(focused);
    EXPECT_EQ(typed, c.Typed);
    EXPECT_EQ(left, c.Left);
    EXPECT_EQ(job.Interval, c.Left);
}

INSTANTIATE_TEST_SUITE_P(All, EditorTyped,
                         ::testing::Values(TTypedCase{"Daily2000", frDaily, "edDailyInterval", "2000", 1440},
                                           TTypedCase{"Daily0", frDaily, "edDailyInterval", "0", 1},
                                           TTypedCase{"Weekly99", frWeekly, "edWeeklyInterval", "99", 52},
                                           TTypedCase{"Monthly13", frMonthly, "edMonthlyInterval", "13", 12},
                                           TTypedCase{"Monthly7", frMonthly, "edMonthlyInterval", "7", 7}),
                         TCaseName());

// The day of the month and the wait after start have no narrow range like the intervals: -30 and
// 99999 are stored as typed. Text that is not a number, empty or a lone minus, gives 0.
TEST_F(EditorSchedule, UnboundedSpinBoxesStoreAnyNumberAndReadOtherTextAsZero) {
    const struct : TNamedCase {
        const char* Typed;
        int32_t Day;
        int32_t Startup;
    } cases[] = {{"Positive", "45", 45, 45},
                 {"Empty", "", 0, 0},
                 {"MinusAlone", "-", 0, 0},
                 {"Negative", "-30", -30, -30},
                 {"Large", "99999", 99999, 99999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& fixed = AddJob();
        fixed.Frequency = frMonthly;
        // Both fields start at 3, which no case expects, so a box whose text did not reach the job
        // is noticed.
        fixed.Day = 3;
        TScheduledJob& startup = AddJob();
        startup.Frequency = frStartUp;
        startup.StartupWaitMinutes = 3;
        Reopen();
        ASSERT_TRUE(OpenEdit(fixed, [&] { Retype(Ctl<QSpinBox>("edMonthlyDay"), c.Typed); }));
        Reopen();
        ASSERT_TRUE(OpenEdit(startup, [&] { Retype(Ctl<QSpinBox>("edStartup"), c.Typed); }));
        EXPECT_EQ(fixed.Day, c.Day);
        EXPECT_EQ(startup.StartupWaitMinutes, c.Startup);
    }
}

// The date and the time are separate controls but one DateTime in the job. Changing only the date
// must keep 06:45 from the stored value.
TEST_F(EditorSchedule, OnceDateAndTimeCombine) {
    TScheduledJob& job = AddJob();
    job.DateTime = EncodeDateTime(2007, 3, 9, 6, 45, 0);
    ASSERT_TRUE(OpenEdit(job, [&] { Ctl<QDateEdit>("edOnceDate")->setDate(QDate(2010, 12, 31)); }));
    EXPECT_EQ(job.DateTime, EncodeDateTime(2010, 12, 31, 6, 45, 0));
}

TEST_F(EditorSchedule, SchedulePagesShowOnlyForAnActiveJob) {
    TScheduledJob& job = AddJob();
    job.Active = false;
    bool hiddenAtStart = false, shownWhenChecked = false, hiddenAgain = false;
    ASSERT_TRUE(OpenEdit(job, [&] {
        // isHidden asks for the widget's own state. isVisible would also be false while a parent,
        // such as another settings tab, is not showing, and so could not tell the two apart.
        hiddenAtStart = Pages()->isHidden();
        Click(Box("cbActive"));
        shownWhenChecked = !Pages()->isHidden();
        Click(Box("cbActive"));
        hiddenAgain = Pages()->isHidden();
        // The third click leaves the box checked, so confirming turns the inactive job into an
        // active one.
        Click(Box("cbActive"));
    }));
    EXPECT_TRUE(hiddenAtStart);
    EXPECT_TRUE(shownWhenChecked);
    EXPECT_TRUE(hiddenAgain);
    EXPECT_TRUE(job.Active);
}

} // namespace

namespace {

// Compares the preview line with the controls as they stand, before anything is confirmed. A
// start-up job counts from the program start set here, not from now: 14:00 plus a wait of 5
// minutes shows 14:05:00, although that has already passed.
TEST_F(EditorSchedule, PreviewShowsTheNextRunAsTheControlsGiveIt) {
    // Now is Monday 5 March 2007, 14:30:15.
    SetProgramStartTime(EncodeDateTime(2007, 3, 5, 14, 0, 0));
    const struct {
        const char* Name;
        std::function<void(TScheduledJob&)> Fill;
        // Operates the open dialog before the preview is read; left empty where the job is to be
        // shown as loaded.
        std::function<void()> Drive;
        const char* Shown;
    } cases[] = {
        {"einmalig, ungeändert",
         [](TScheduledJob& j) { j.DateTime = EncodeDateTime(2007, 3, 6, 8, 0, 0); },
         {},
         "morgen 08:00"},
        {"einmalig, schon gelaufen",
         [](TScheduledJob& j) {
             j.DateTime = EncodeDateTime(2007, 3, 6, 8, 0, 0);
             // The date is still ahead, but a one-time job with a recorded last run has no next
             // one.
             j.SetLastRun(EncodeDateTime(2007, 3, 1, 8, 0, 0));
         },
         {},
         "keine"},
        {"wöchentlich, heute verpasst",
         [](TScheduledJob& j) {
             // Today is one of the chosen days, but 09:30 is over at 14:30, so the next run falls
             // on Thursday.
             j.Frequency = frWeekly, j.WeekDays = TWeekDays{wdMonday, wdThursday},
             j.DateTime = EncodeTime(9, 30, 0);
         },
         {},
         "Donnerstag 09:30"},
        {"wöchentlich, Uhrzeit auf später geändert",
         [](TScheduledJob& j) {
             j.Frequency = frWeekly, j.WeekDays = TWeekDays{wdMonday, wdThursday},
             j.DateTime = EncodeTime(9, 30, 0);
         },
         [this] { Ctl<QTimeEdit>("edWeeklyTime")->setTime(QTime(16, 0)); }, "16:00"},
        {"täglich, kein Tag gewählt", [](TScheduledJob& j) { j.Frequency = frDaily, j.Interval = 60; },
         [this] {
             // Clicks only the boxes that are checked, because a click on an unchecked one would
             // add its day.
             for (const char* day : DayNames)
                 if (Box((std::string("cbDaily") + day).c_str())->isChecked())
                     Click(Box((std::string("cbDaily") + day).c_str()));
         },
         "keine"},
        {"auf Start umgestellt", [](TScheduledJob&) {},
         [this] {
             Pages()->setCurrentIndex(frStartUp);
             Retype(Ctl<QSpinBox>("edStartup"), "5");
         },
         "14:05:00"},
        {"inaktiv", [](TScheduledJob&) {}, [this] { Click(Box("cbActive")); }, "keine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScheduledJob& job = AddJob();
        // Set before Fill, so every case starts active; the last one relies on it, as its click
        // must switch the job off.
        job.Active = true;
        c.Fill(job);
        QString shown;
        Reopen();
        OpenEdit(
            job,
            [&] {
                // Calling an empty std::function throws, so cases without a Drive skip the call.
                if (c.Drive)
                    c.Drive();
                shown = Ctl<QLabel>("txNextRun")->text();
            },
            clCancel);
        EXPECT_EQ(shown, QString::fromUtf8("Nächste Ausführung: ") + QString::fromUtf8(c.Shown));
    }
}

} // namespace
