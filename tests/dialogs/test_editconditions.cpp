// The job editor's page on conditions: what it stores, which fields it offers when, and its note beside
// a condition whose service does not answer, with UPower played by python3-dbusmock on a system bus of
// the test's own (each test runs in a process of its own, whose system bus is the one it sets up).
#include "dialog_driver.h"
#include "private_systembus.h"
#include "vl_fodlg.h"
#include "vmc_editconditions.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace vmc::test {
namespace {

TEST(ConditionPageTest, StoresTheConditionsAndTheWait) {
    TConditionPage page(nullptr);
    page.LoadNew();
    auto* network = Find<QCheckBox>(&page, "cbOnlyOnNetwork");
    auto* metered = Find<QCheckBox>(&page, "cbNotMetered");
    auto* folderBox = Find<QCheckBox>(&page, "cbRequiredFolder");
    auto* folder = Find<QLineEdit>(&page, "edRequiredFolder");
    EXPECT_FALSE(metered->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(&page, "cbEndOnBattery")->isEnabled());
    EXPECT_FALSE(folder->isEnabled());
    EXPECT_EQ(Find<QSpinBox>(&page, "edConditionWaitHours")->value(), 24);
    EXPECT_EQ(Find<QSpinBox>(&page, "edConditionWaitHours")->maximum(), 168);
    auto* awake = Find<QCheckBox>(&page, "cbPreventSleep");
    EXPECT_FALSE(awake->isChecked());
    EXPECT_EQ(awake->text(), "R&uhezustand verhindern, solange die Aufgabe läuft");

    Find<QCheckBox>(&page, "cbOnlyOnMains")->setChecked(true);
    ASSERT_TRUE(Find<QCheckBox>(&page, "cbEndOnBattery")->isEnabled());
    Find<QCheckBox>(&page, "cbEndOnBattery")->setChecked(true);
    network->setChecked(true);
    EXPECT_TRUE(metered->isEnabled());
    metered->setChecked(true);
    folderBox->setChecked(true);
    TvmPickerAnswers::Queue([](const TvmPickerRequest& request) {
        EXPECT_EQ(request.Kind, TvmPickerRequest::pkFolder);
        return std::optional<QString>("/media/Sicherung");
    });
    QTest::mouseClick(Find<QPushButton>(&page, "btRequiredFolder"), Qt::LeftButton);
    Find<QSpinBox>(&page, "edConditionWaitHours")->setValue(12);
    auto* lowPriority = Find<QCheckBox>(&page, "cbLowPriority");
    EXPECT_FALSE(lowPriority->isChecked());
    EXPECT_EQ(lowPriority->text(), QStringLiteral("&Mit niedriger Priorität ausführen"));
    lowPriority->setChecked(true);
    awake->setChecked(true);
    TJobList list;
    TScheduledJob& job = *list.Add();
    page.StoreTo(job);
    EXPECT_TRUE(job.LowPriority);
    EXPECT_TRUE(job.OnlyOnMains && job.EndOnBattery && job.OnlyOnNetwork && job.NotMetered);
    EXPECT_EQ(job.RequiredFolder, "/media/Sicherung");
    EXPECT_EQ(job.ConditionWaitHours, 12);
    EXPECT_TRUE(job.PreventSleep);

    // A folder typed but not ticked, and "not metered" without the network, ask for nothing.
    folderBox->setChecked(false);
    network->setChecked(false);
    page.StoreTo(job);
    EXPECT_EQ(job.RequiredFolder, "");
    EXPECT_FALSE(job.NotMetered);
    page.LoadFrom(job);
    EXPECT_FALSE(folderBox->isChecked());
    EXPECT_TRUE(lowPriority->isChecked());
    EXPECT_TRUE(awake->isChecked());
}

TEST(ConditionPageTest, SaysBesideTheBoxThatAServiceDoesNotAnswer) {
    TPrivateSystemBus bus;
    ASSERT_EQ(bus.Error(), "");
    ASSERT_TRUE(bus.StartNetworkManager()) << bus.Error();
    TConditionPage page(nullptr);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Find<QLabel>(&page, "txMainsAnswer")->text() ==
                   QString::fromUtf8("UPower antwortet nicht: gilt als erfüllt");
        },
        5000));
    EXPECT_EQ(Find<QLabel>(&page, "txNetworkAnswer")->text(), "");
}

} // namespace
} // namespace vmc::test
