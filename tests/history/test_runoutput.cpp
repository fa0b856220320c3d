// A run's output in the history's file: kept compressed with its row, the first and last half of a long
// one, read back line by line with the times, and gone with the row when the retention removes it.
#include "vmc_historydb.h"
#include "vmc_outputpack.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

using namespace vmc;

namespace {

// Lines of about a hundred bytes, numbered, a millisecond apart, up to bytes in all.
TRunOutput NumberedLines(size_t bytes, size_t& count) {
    TRunOutput output;
    const std::string filler(90, '.');
    size_t written = 0;
    // count is the caller's variable, so after the loop it holds the number of lines added and the
    // last line carries count - 1. The loop tests the size before adding, so the last line may go
    // past bytes: with 1000, ten lines of 98 bytes make 980 and an eleventh is added.
    for (count = 0; written < bytes; ++count) {
        const std::string line = "Zeile " + std::to_string(count) + filler;
        written += line.size() + 1;
        output.Add(int64_t(1000) + int64_t(count), line);
    }
    return output;
}

TRunRecord RunOf(const QString& jobId, const QDateTime& startUtc, const TRunOutput& output) {
    TRunRecord run;
    run.FJobId = jobId;
    run.FTitle = "Sicherung";
    run.FStartUtc = startUtc;
    run.FEndUtc = startUtc.addSecs(1);
    run.FOutput = PackOutput(output);
    return run;
}

// Reads through its own read-only connection, past THistoryDb. count(*) yields one row even for an
// empty table, so -1 means the query failed and can't be mistaken for zero rows.
int64_t RowsWithOutput(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM runs WHERE output IS NOT NULL", -1, &query, nullptr);
    const int64_t rows = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

TEST(RunOutputTest, ALongOutputKeepsItsFirstAndLastHalfAndCountsWhatLiesBetween) {
    size_t count = 0;
    const TOutputText text = NumberedLines(size_t{5} << 20, count).Text();
    size_t headBytes = 0, tailBytes = 0;
    // The first HeadCount lines are the head, the rest the tail; each counts one byte more for its
    // line end, as in NumberedLines.
    for (size_t i = 0; i < text.Lines.size(); ++i)
        (i < text.HeadCount ? headBytes : tailBytes) += text.Lines[i].Text.size() + 1;
    EXPECT_LE(headBytes, MaxOutputBytes / 2);
    EXPECT_LE(tailBytes, MaxOutputBytes / 2);
    // A half takes whole lines only, so it may end a little short. Lines with five-digit numbers
    // count 102 bytes, so 400 allows for not quite four of them.
    EXPECT_GT(headBytes + tailBytes, MaxOutputBytes - 400) << "the two halves are filled";
    // The dot is the first of the filler and shows that the number ends after the 0.
    EXPECT_EQ(text.Lines.front().Text.substr(0, 8), "Zeile 0.");
    EXPECT_EQ(text.Lines.back().Text.substr(0, 6 + std::to_string(count - 1).size()),
              "Zeile " + std::to_string(count - 1));
    EXPECT_EQ(text.HeadCount + text.LeftOutLines + (text.Lines.size() - text.HeadCount), count);
    EXPECT_EQ(text.Lines[text.HeadCount].MSecs - text.Lines[text.HeadCount - 1].MSecs,
              int64_t(text.LeftOutLines) + 1)
        << "the lines after the gap follow the last one left out";

    const std::vector<std::string> shown = TimedLines(text);
    // One line more than the text has, for the note on the gap, which stands at index HeadCount
    // between the halves.
    ASSERT_EQ(shown.size(), text.Lines.size() + 1);
    EXPECT_EQ(shown[text.HeadCount], "[… " + std::to_string(text.LeftOutLines) + " Zeilen (" +
                                         std::to_string(text.LeftOutBytes) + " Bytes) ausgelassen …]");
    EXPECT_EQ(shown[0], "00:00:01.000  " + text.Lines[0].Text);
}

TEST(RunOutputTest, IsStoredCompressedWithItsRowAndGoesWithIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("verlauf.db").toStdString();
    size_t count = 0;
    const TRunOutput output = NumberedLines(size_t{3} << 20, count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
    // The runs start 30 and 10 days ago, so that the limit used for the removal below, 20 days
    // ago, falls between them.
    QVector<TRunRecord> runs{RunOf("job", start, output), RunOf("job", start.addDays(20), TRunOutput())};
    EXPECT_LT(runs[0].FOutput.size(), 200 << 10) << "repetitive lines compress well";
    {
        THistoryDb db(path);
        db.Insert(runs);
    }
    // The first THistoryDb is closed by now, so what follows is read back from the file.
    THistoryDb db(path);
    // The index counts back from the newest run: 0 is the one without output, 1 the one before it.
    const std::optional<TRunRecord> earlier = db.RunOfJob("job", 1);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->FId, runs[0].FId);
    const std::optional<TOutputText> read = UnpackOutput(earlier->FOutput);
    ASSERT_TRUE(read);
    const TOutputText written = output.Text();
    ASSERT_EQ(read->Lines.size(), written.Lines.size());
    EXPECT_EQ(read->HeadCount, written.HeadCount);
    EXPECT_EQ(read->LeftOutLines, written.LeftOutLines);
    EXPECT_EQ(read->LeftOutBytes, written.LeftOutBytes);
    EXPECT_EQ(read->Lines.back().Text, written.Lines.back().Text);
    EXPECT_EQ(read->Lines.back().MSecs, written.Lines.back().MSecs);
    // The span holds only the run that has an output, so an empty FOutput can't come from the
    // other one.
    EXPECT_TRUE(db.RunsBetween(start.addDays(-1), start.addDays(1)).front().FOutput.isEmpty())
        << "the runs of a span come without their output";
    const std::optional<TRunRecord> last = db.RunOfJob("job", 0);
    ASSERT_TRUE(last);
    EXPECT_TRUE(UnpackOutput(last->FOutput)->Lines.empty()) << "a run without output has none";

    EXPECT_EQ(db.RemoveEndedBefore(start.addDays(10)), 1);
    EXPECT_FALSE(db.RunById(runs[0].FId));
    // The second run is still in the table, so this also needs an empty output to be stored as
    // NULL.
    EXPECT_EQ(RowsWithOutput(path), 0) << "the output went with its row";
    EXPECT_TRUE(db.RunById(runs[1].FId));
}

// A file made before runs kept their output gets the column and keeps its runs.
TEST(RunOutputTest, AFileWithoutTheColumnGetsIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("verlauf.db").toStdString();
    QVector<TRunRecord> runs{RunOf("job", QDateTime::currentDateTimeUtc(), TRunOutput())};
    {
        THistoryDb db(path);
        db.Insert(runs);
    }
    sqlite3* raw = nullptr;
    sqlite3_open(path.c_str(), &raw);
    // Puts the file back into the older form; the scope above has closed THistoryDb before the
    // table is changed.
    ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE runs DROP COLUMN output", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    size_t count = 0;
    // Opening has to add the column, as the Insert below stores an output in it.
    THistoryDb db(path);
    // Five seconds later than the first run, so that RunOfJob with 0 finds this one.
    QVector<TRunRecord> more{
        RunOf("job", QDateTime::currentDateTimeUtc().addSecs(5), NumberedLines(1000, count))};
    db.Insert(more);
    EXPECT_TRUE(db.RunById(runs[0].FId));
    EXPECT_EQ(UnpackOutput(db.RunOfJob("job", 0)->FOutput)->Lines.size(), count);
}

} // namespace
