/*
 * Builds the constant tables that describe the storage, its jobs, their mails and their events as
 * named properties, so that code can read and write them without knowing the C++ types. Each row
 * pairs a name and kind with accessors that take the object as void* and cast it back, so a table
 * may only be used with objects of its own class. Templates make the rows for plain data members;
 * properties behind methods have hand-written rows. The tables form a tree: the storage leads
 * through its job list to the job class, and that to the mail and event classes.
 */
#include "vmc_jobs.h"
#include "vmc_props.h"

#include <array>

namespace vmc {
namespace {

// Declared without a body, so that anything but a pointer to a data member fails to compile.
template <auto Member> struct TMemberOf;
// Takes a member pointer apart: &TJobMail::Subject gives TJobMail as Class and the type of Subject
// as Value. As the member is a template argument, the accessor lambdas built on it need no
// captures.
template <class C, class V, V C::*Member> struct TMemberOf<Member> {
    using Class = C;
    using Value = V;
    static const V& Get(const void* object) { return static_cast<const C*>(object)->*Member; }
    static V& Mutable(void* object) { return static_cast<C*>(object)->*Member; }
};

int64_t ToOrdinal(bool value) {
    return value ? 1 : 0;
}
// For a set the ordinal is its bit mask. This overload and the one for bool are chosen before the
// template below, which casts enumerations and integers.
int64_t ToOrdinal(TWeekDays value) {
    return value.Bits();
}
template <class V> int64_t ToOrdinal(V value) {
    return static_cast<int64_t>(value);
}

// The way back from ToOrdinal. Overloads cannot differ by return type alone, hence the choice by
// V. Nothing is range-checked here: for a set, 259 keeps its low eight bits and becomes 3.
template <class V> V FromOrdinal(int64_t value) {
    if constexpr (std::is_same_v<V, bool>)
        return value != 0;
    else if constexpr (std::is_same_v<V, TWeekDays>)
        return TWeekDays(static_cast<uint8_t>(value));
    else
        return static_cast<V>(value); // an Interval keeps the low 16 bits
}

// Leaving out def records no default at all, which is not the same as a default of 0. The names
// are given for enumerations and sets only.
template <auto Member>
TPropInfo Ordinal(std::string_view name, TPropKind kind, std::optional<int64_t> def = std::nullopt,
                  const TEnumInfo* names = nullptr) {
    using M = TMemberOf<Member>;
    TPropInfo p{.Name = name, .Kind = kind, .Default = def, .Enum = names};
    p.GetOrdinal = [](const void* o) { return ToOrdinal(M::Get(o)); };
    p.SetOrdinal = [](void* o, int64_t v) { M::Mutable(o) = FromOrdinal<typename M::Value>(v); };
    return p;
}

template <auto Member> TPropInfo String(std::string_view name) {
    using M = TMemberOf<Member>;
    TPropInfo p{.Name = name, .Kind = TPropKind::String};
    // The return type is spelled out because a lambda would otherwise return a copy of the string
    // instead of a reference to the member.
    p.GetString = [](const void* o) -> const std::string& { return M::Get(o); };
    p.SetString = [](void* o, std::string_view v) { M::Mutable(o).assign(v); };
    return p;
}

template <auto Member> TPropInfo DateTime(std::string_view name) {
    using M = TMemberOf<Member>;
    TPropInfo p{.Name = name, .Kind = TPropKind::DateTime};
    p.GetDateTime = [](const void* o) { return M::Get(o); };
    p.SetDateTime = [](void* o, TDateTime v) { M::Mutable(o) = v; };
    return p;
}

// Hands out the member's address instead of its value, so the caller goes on inside the owner
// itself; the pointer is good only as long as the owner lives. Objects pass their class, string
// lists neither class nor items.
template <auto Member>
TPropInfo Nested(std::string_view name, TPropKind kind, const TClassInfo* cls = nullptr,
                 const TCollectionInfo* items = nullptr) {
    using M = TMemberOf<Member>;
    TPropInfo p{.Name = name, .Kind = kind, .Class = cls, .Items = items};
    p.GetObject = [](const void* o) -> const void* { return &M::Get(o); };
    p.MutableObject = [](void* o) -> void* { return &M::Mutable(o); };
    return p;
}

// A name's position counts: frOnce is 0 and frEvent 5. A name put in between would shift those
// after it, so new ones belong at the end, in step with the enumeration.
constexpr std::array<std::string_view, 6> FrequencyNames{"frOnce",    "frDaily",   "frWeekly",
                                                         "frMonthly", "frStartUp", "frEvent"};
constexpr std::array<std::string_view, 7> WeekDayNames{"wdMonday", "wdTuesday",  "wdWednesday", "wdThursday",
                                                       "wdFriday", "wdSaturday", "wdSunday"};
constexpr std::array<std::string_view, 3> EncryptionNames{"meNone", "meStartTls", "meTls"};
const TEnumInfo FrequencyEnum{FrequencyNames};
const TEnumInfo EncryptionEnum{EncryptionNames};
const TEnumInfo WeekDayEnum{WeekDayNames};

using TK = TPropKind;

const TPropInfo MailProps[] = {
    Ordinal<&TJobMail::Enabled>("Enabled", TK::Boolean),
    String<&TJobMail::Subject>("Subject"),
    String<&TJobMail::Recipient>("Recipient"),
    String<&TJobMail::CCRecipient>("CCRecipient"),
    String<&TJobMail::Sender>("Sender"),
    Nested<&TJobMail::Attachments>("Attachments", TK::StringList),
    Ordinal<&TJobMail::AttachScreenShot>("AttachScreenShot", TK::Boolean),
};
// One description serves both SuccessMail and FailureMail; which of the two is meant depends on
// the address passed to the accessors.
const TClassInfo MailClass{"TJobMail", MailProps};

// A list that is empty, as in every file written before it existed, is left out.
template <auto Member> TPropInfo OptionalList(std::string_view name) {
    // Nested records no default, so it is added afterwards. The Attachments row of the mails uses
    // Nested directly and stays without one.
    TPropInfo p = Nested<Member>(name, TK::StringList);
    p.Default = 0;
    return p;
}

// Each row here has the default 0, which together describe a job that waits for no event.
const TPropInfo EventsProps[] = {
    Ordinal<&TJobEvents::AfterAll>("AfterAll", TK::Boolean, 0),
    OptionalList<&TJobEvents::AfterJobs>("AfterJobs"),
    Ordinal<&TJobEvents::OnNetwork>("OnNetwork", TK::Boolean, 0),
    Ordinal<&TJobEvents::OnLogOn>("OnLogOn", TK::Boolean, 0),
};
const TClassInfo EventsClass{"TJobEvents", EventsProps};

// LastRun is reached through a getter and a setter, so there is no data member to give to the
// DateTime template.
TPropInfo LastRunProp() {
    TPropInfo p{.Name = "LastRun", .Kind = TK::DateTime};
    p.GetDateTime = [](const void* o) { return static_cast<const TScheduledJob*>(o)->LastRun(); };
    p.SetDateTime = [](void* o, TDateTime v) { static_cast<TScheduledJob*>(o)->SetLastRun(v); };
    return p;
}

TPropInfo IdProp() {
    TPropInfo p{.Name = "Id", .Kind = TK::String};
    p.GetString = [](const void* o) -> const std::string& {
        return static_cast<const TScheduledJob*>(o)->Id();
    };
    // The view is copied into a string of its own before SetId gets it, so the id does not depend
    // on the caller's buffer.
    p.SetString = [](void* o, std::string_view v) { static_cast<TScheduledJob*>(o)->SetId(std::string(v)); };
    return p;
}

using J = TScheduledJob;
// Defaults differ from row to row: Active has 1, RetryMinutes 5, ConditionWaitHours 24, while
// Hidden has none. WeekDays and WeekDay share the same day names, one as a set, the other as a
// single value.
const TPropInfo JobProps[] = {
    Ordinal<&J::Active>("Active", TK::Boolean, 1),
    String<&J::Title>("Title"),
    String<&J::Command>("Command"),
    String<&J::Parameters>("Parameters"),
    String<&J::Directory>("Directory"),
    Ordinal<&J::Hidden>("Hidden", TK::Boolean),
    Ordinal<&J::CaptureOutput>("CaptureOutput", TK::Boolean),
    Ordinal<&J::Frequency>("Frequency", TK::Enumeration, std::nullopt, &FrequencyEnum),
    Ordinal<&J::WeekDays>("WeekDays", TK::Set, std::nullopt, &WeekDayEnum),
    Ordinal<&J::WeekDay>("WeekDay", TK::Enumeration, std::nullopt, &WeekDayEnum),
    LastRunProp(),
    DateTime<&J::FirstRun>("FirstRun"),
    DateTime<&J::DateTime>("DateTime"),
    DateTime<&J::StartTime>("StartTime"),
    DateTime<&J::EndTime>("EndTime"),
    Ordinal<&J::Interval>("Interval", TK::UInt16),
    Ordinal<&J::Day>("Day", TK::Int32),
    Ordinal<&J::FireAndForget>("FireAndForget", TK::Boolean),
    Ordinal<&J::FireOnlyOnce>("FireOnlyOnce", TK::Boolean),
    Ordinal<&J::FireOnlyOnceUser>("FireOnlyOnceUser", TK::Boolean),
    String<&J::FireOnlyOnceUserNames>("FireOnlyOnceUserNames"),
    Ordinal<&J::StartupWaitMinutes>("StartupWaitMinutes", TK::Int32, 0),
    Ordinal<&J::MaxTimeOut>("MaxTimeOut", TK::Int32, 0),
    Ordinal<&J::KillProcess>("KillProcess", TK::Boolean),
    Nested<&J::SuccessMail>("SuccessMail", TK::Object, &MailClass),
    Nested<&J::FailureMail>("FailureMail", TK::Object, &MailClass),
    Ordinal<&J::DeactivateOnError>("DeactivateOnError", TK::Boolean),
    Ordinal<&J::HaltServerOnError>("HaltServerOnError", TK::Boolean),
    Ordinal<&J::RetrieveMissedRun>("RetrieveMissedRun", TK::Boolean),
    String<&J::SuccessExitCodes>("SuccessExitCodes"),
    Ordinal<&J::RetryCount>("RetryCount", TK::Int32, 0),
    Ordinal<&J::RetryMinutes>("RetryMinutes", TK::Int32, 5),
    Ordinal<&J::NotifyRecovery>("NotifyRecovery", TK::Boolean, 1),
    Ordinal<&J::OverdueHours>("OverdueHours", TK::Int32, 0),
    IdProp(),
    Nested<&J::Events>("Events", TK::Object, &EventsClass),
    Ordinal<&J::OnlyOnMains>("OnlyOnMains", TK::Boolean, 0),
    Ordinal<&J::EndOnBattery>("EndOnBattery", TK::Boolean, 0),
    Ordinal<&J::OnlyOnNetwork>("OnlyOnNetwork", TK::Boolean, 0),
    Ordinal<&J::NotMetered>("NotMetered", TK::Boolean, 0),
    String<&J::RequiredFolder>("RequiredFolder"),
    Ordinal<&J::ConditionWaitHours>("ConditionWaitHours", TK::Int32, 24),
    Ordinal<&J::LowPriority>("LowPriority", TK::Boolean, 0),
    Ordinal<&J::PreventSleep>("PreventSleep", TK::Boolean, 0),
};
const TClassInfo JobClass{"TScheduledJob", JobProps};

// The list's operations without its type. What Items and Add return is read through JobClass,
// whose accessors cast it to TScheduledJob, so it must point to exactly that type.
const TCollectionInfo JobListItems{
    &JobClass,
    [](const void* list) { return static_cast<const TJobList*>(list)->Count(); },
    [](const void* list, int i) -> const void* { return static_cast<const TJobList*>(list)->Items(i); },
    [](void* list) -> void* { return static_cast<TJobList*>(list)->Add(); },
    [](void* list) { static_cast<TJobList*>(list)->Clear(); },
};

// The pointer given out must be that of the TJobList itself, since the functions in JobListItems
// cast it back to that type. The const cast in the getter picks the read-only JobList().
TPropInfo JobListProp() {
    TPropInfo p{.Name = "JobList", .Kind = TK::Collection, .Items = &JobListItems};
    p.GetObject = [](const void* o) -> const void* { return &static_cast<const TJobStorage*>(o)->JobList(); };
    p.MutableObject = [](void* o) -> void* { return &static_cast<TJobStorage*>(o)->JobList(); };
    return p;
}

using S = TJobStorage;
const TPropInfo StorageProps[] = {
    String<&S::SmtpHost>("SmtpHost"),
    String<&S::SmtpSender>("SmtpSender"),
    String<&S::SmtpRecipient>("SmtpRecipient"),
    Ordinal<&S::PopBeforeSmtp>("PopBeforeSmtp", TK::Boolean),
    String<&S::Pop3Host>("Pop3Host"),
    String<&S::Pop3User>("Pop3User"),
    String<&S::Pop3Password>("Pop3Password"),
    Ordinal<&S::HideSendToTrayWarning>("HideSendToTrayWarning", TK::Boolean),
    Ordinal<&S::MaxLogLines>("MaxLogLines", TK::Int32, 1000),
    Ordinal<&S::SendCrashReport>("SendCrashReport", TK::Boolean),
    Ordinal<&S::RestartAfterCrash>("RestartAfterCrash", TK::Boolean),
    JobListProp(),
    Ordinal<&S::SmtpEncryption>("SmtpEncryption", TK::Enumeration, meNone, &EncryptionEnum),
    Ordinal<&S::SmtpAuth>("SmtpAuth", TK::Boolean, 0),
    String<&S::SmtpUser>("SmtpUser"),
    String<&S::SmtpPassword>("SmtpPassword"),
    Ordinal<&S::HistoryDays>("HistoryDays", TK::Int32, 90),
    Ordinal<&S::NotifyOnFailure>("NotifyOnFailure", TK::Boolean, 1),
    Ordinal<&S::CatchUpSpacing>("CatchUpSpacing", TK::Int32, 5),
    String<&S::SmtpCaFile>("SmtpCaFile"),
    String<&S::PasswordRef>("PasswordRef"),
};
const TClassInfo StorageClass{"TJobStorage", StorageProps};

// A row too many in one of these tables stops the build here.
static_assert(std::size(MailProps) <= MaxPropsPerClass && std::size(JobProps) <= MaxPropsPerClass &&
              std::size(StorageProps) <= MaxPropsPerClass);

} // namespace

// Returns the same object on each call, valid for the rest of the program, so callers may keep its
// address. The tables themselves stay private to this file.
const TClassInfo& JobStorageClass() {
    return StorageClass;
}
const TClassInfo& ScheduledJobClass() {
    return JobClass;
}
const TClassInfo& JobMailClass() {
    return MailClass;
}
// The same names the Frequency row uses, so text made from them elsewhere agrees with the job
// table.
const TEnumInfo& ScheduleFrequencyInfo() {
    return FrequencyEnum;
}
const TEnumInfo& WeekDayInfo() {
    return WeekDayEnum;
}

} // namespace vmc
