// What the watcher makes of UPower and NetworkManager, played by python3-dbusmock on a system bus of the
// test's own, their changes sent as the real services send them; and of a bus where neither answers.
#include "case_name.h"
#include "private_systembus.h"
#include "vmc_conditionwatch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace vmc;
using vmc::test::TPrivateSystemBus;

namespace {

constexpr int WaitMSecs = 5000;

TEST(ConditionWatcherTest, FollowsUPowerOnBattery) {
    TPrivateSystemBus bus;
    ASSERT_EQ(bus.Error(), "");
    ASSERT_TRUE(bus.StartUPower(true)) << bus.Error();
    TConditionWatcher watcher;
    watcher.Listen(bus.Program());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Pending(); }, WaitMSecs));
    EXPECT_FALSE(watcher.OnMains());
    EXPECT_EQ(watcher.NoAnswerText(ckMains), "");
    const QSignalSpy changed(&watcher, &TConditionWatcher::Changed);
    bus.SetOnBattery(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.OnMains(); }, WaitMSecs));
    EXPECT_GE(changed.count(), 1);
    bus.SetOnBattery(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.OnMains(); }, WaitMSecs));
}

struct TNetworkCase : test::TNamedCase {
    uint32_t State;
    uint32_t Connectivity;
    uint32_t Metered;
    bool Up;
    bool UpUnmetered;
};

// NetworkManager's numbers: 70 connected globally, 60 connected to the site only; connectivity 4 full,
// 2 behind a portal, 0 unknown (its check switched off); metered 1 yes, 2 no, 3 guessed yes, 4 guessed no.
// Each case's answer differs from the one before, so the watcher has seen the change when it answers.
const TNetworkCase NetworkCases[] = {
    {{"Online"}, 70, 4, 2, true, true},
    {{"Metered"}, 70, 4, 1, true, false},
    {{"GuessedNotMetered"}, 70, 4, 4, true, true},
    {{"GuessedMetered"}, 70, 4, 3, true, false},
    {{"BehindAPortal"}, 70, 2, 2, false, false},
    {{"CheckSwitchedOff"}, 70, 0, 2, true, true},
    {{"SiteOnly"}, 60, 4, 2, false, false},
};

// One NetworkManager goes through every state; each change reaches the watcher through the signals.
TEST(ConditionWatcherTest, FollowsNetworkManagerStateConnectivityAndMetered) {
    TPrivateSystemBus bus;
    ASSERT_EQ(bus.Error(), "");
    ASSERT_TRUE(bus.StartNetworkManager()) << bus.Error();
    TConditionWatcher watcher;
    watcher.Listen(bus.Program());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Pending(); }, WaitMSecs));
    EXPECT_TRUE(watcher.NetworkUp(true)) << "the template starts connected globally with full connectivity";
    for (const TNetworkCase& c : NetworkCases) {
        SCOPED_TRACE(c.Name);
        bus.SetMetered(c.Metered);
        bus.SetNetworkState(c.State, c.Connectivity);
        // Each change comes in signals of its own; the watcher is judged once the last has come.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return watcher.NetworkUp(false) == c.Up && watcher.NetworkUp(true) == c.UpUnmetered; },
            WaitMSecs));
    }
}

// Without the services every condition counts as met, with a note to say why; a service that comes
// later is followed from then on, and one that leaves counts as met again.
TEST(ConditionWatcherTest, ServicesThatDoNotAnswerCountAsMet) {
    TPrivateSystemBus bus;
    ASSERT_EQ(bus.Error(), "");
    TConditionWatcher watcher;
    watcher.Listen(bus.Program());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Pending(); }, WaitMSecs));
    EXPECT_TRUE(watcher.OnMains());
    EXPECT_TRUE(watcher.NetworkUp(true));
    EXPECT_EQ(watcher.NoAnswerText(ckMains), "UPower antwortet nicht: gilt als erfüllt");
    EXPECT_EQ(watcher.NoAnswerText(ckNetwork), "NetworkManager antwortet nicht: gilt als erfüllt");

    ASSERT_TRUE(bus.StartUPower(true)) << bus.Error();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.OnMains(); }, WaitMSecs));
    EXPECT_EQ(watcher.NoAnswerText(ckMains), "");
    bus.StopUPower();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.OnMains(); }, WaitMSecs));
}

// A command that only looks asks once and has its answer at once; with no bus at all, too.
TEST(ConditionWatcherTest, ReadNowAnswersAtOnce) {
    TPrivateSystemBus bus;
    ASSERT_EQ(bus.Error(), "");
    ASSERT_TRUE(bus.StartUPower(true)) << bus.Error();
    TConditionWatcher watcher;
    watcher.ReadNow(bus.Program());
    EXPECT_FALSE(watcher.Pending());
    EXPECT_FALSE(watcher.OnMains());
    TConditionWatcher unconnected;
    unconnected.ReadNow(QDBusConnection(QStringLiteral("nowhere")));
    EXPECT_FALSE(unconnected.Pending());
    EXPECT_TRUE(unconnected.OnMains());
}

} // namespace
