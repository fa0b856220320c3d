#include "vmc_cronsummertime.h"

#include <QTimeZone>

#include <array>
#include <sstream>

namespace vmc {
namespace {

// The ends of summer time of some years differ in their weekday and day of the month, so a monthly run
// may meet one only in a later year.
constexpr int YearsAhead = 8;

bool FieldNames(const std::string& field, int value) {
    std::stringstream parts(field);
    for (std::string part; std::getline(parts, part, ',');) {
        if (part == "*")
            return true;
        const size_t dash = part.find('-');
        const int from = std::stoi(part.substr(0, dash));
        const int to = dash == std::string::npos ? from : std::stoi(part.substr(dash + 1));
        if (value >= from && value <= to)
            return true;
    }
    return false;
}

TDateTimeParts PartsOf(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return {{d.year(), d.month(), d.day()}, {t.hour(), t.minute(), t.second(), 0}};
}

std::string Clock(const QDateTime& local) {
    return local.toString(QStringLiteral("HH:mm")).toStdString();
}

// Whether the schedule names this local minute. The day of the month and the day of the week join with
// "or" when both are restricted, as in cron.
bool CronNamesMinute(const std::string& expression, const TDateTimeParts& local, int cronWeekDay) {
    std::stringstream fields(expression);
    std::array<std::string, 5> f;
    for (std::string& field : f)
        fields >> field;
    if (f[4].empty())
        return false;
    const bool day = FieldNames(f[2], local.Date.Day), weekDay = FieldNames(f[4], cronWeekDay);
    const bool days = f[2] != "*" && f[4] != "*" ? day || weekDay : day && weekDay;
    return FieldNames(f[0], local.Time.Minute) && FieldNames(f[1], local.Time.Hour) &&
           FieldNames(f[3], local.Date.Month) && days;
}

// The runs in the repeated time after the transition at, as "02:00, 02:30".
std::string RunsInRepeatedTime(const std::string& expression, const QTimeZone& zone, const QDateTime& at,
                               int repeatedSeconds) {
    std::string runs;
    for (int second = 0; second < repeatedSeconds; second += 60) {
        const QDateTime local = at.addSecs(second).toTimeZone(zone);
        if (CronNamesMinute(expression, PartsOf(local), local.date().dayOfWeek() % 7))
            runs += (runs.empty() ? "" : ", ") + Clock(local);
    }
    return runs;
}

} // namespace

std::string RepeatedHourText(const std::string& expression, const std::string& timeZone, TDateTime from) {
    const QTimeZone zone(QByteArray::fromStdString(timeZone));
    if (timeZone.empty() || !zone.isValid())
        return {};
    const TDateTimeParts p = DecodeDateTime(from);
    const QDateTime start(QDate(p.Date.Year, p.Date.Month, p.Date.Day),
                          QTime(p.Time.Hour, p.Time.Minute, p.Time.Second));
    for (const QTimeZone::OffsetData& change : zone.transitions(start, start.addYears(YearsAhead))) {
        const int repeated = zone.offsetFromUtc(change.atUtc.addSecs(-1)) - change.offsetFromUtc;
        if (repeated <= 0)
            continue; // summer time begins: the clock skips ahead
        const std::string runs = RunsInRepeatedTime(expression, zone, change.atUtc, repeated);
        if (runs.empty())
            continue;
        const QDateTime first = change.atUtc.toTimeZone(zone);
        const QDateTime last = change.atUtc.addSecs(repeated).toTimeZone(zone);
        return "beim Ende der Sommerzeit (zuerst am " +
               first.toString(QStringLiteral("dd.MM.yyyy")).toStdString() + ") kommt die Zeit von " +
               Clock(first) + " bis " + Clock(last) + " zweimal: cron startet " +
               (runs.find(',') == std::string::npos ? "den Lauf um " : "die Läufe um ") + runs +
               " dann zweimal, velmorCron einmal";
    }
    return {};
}

} // namespace vmc
