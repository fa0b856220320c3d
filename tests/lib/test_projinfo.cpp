/*
 * Checks how project information becomes version texts, web addresses, dialog captions and about
 * boxes. A TVmProjectInfo is filled by hand or through Loaded(), which takes over fields from a
 * TvmVersionInfo; the about boxes then read it through Fill() or are opened by ShowAbout(). Links
 * do not reach the desktop, because a TUrlRecorder stands in as handler for their schemes while it
 * lives. ShowAbout() blocks, so the callback that inspects and closes the box has to be registered
 * first. The default dialog caption is shared by the process and changes along with the project
 * name.
 */
#include "case_name.h"
#include "modal_helper.h"
#include "vl_about.h"
#include "vl_artwork.h"
#include "vl_message.h"
#include "vl_projinfo.h"
#include "vl_versioninfo.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

using namespace vmc;

namespace {

// Takes the addresses the desktop would be asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Handlers are registered per scheme for the whole process, and Qt calls "Open" by name, so it
    // must stay a slot of a Q_OBJECT class.
    TUrlRecorder() {
        for (const char* scheme : {"http", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // The list must match the one in the constructor; a scheme left registered would keep pointing
    // to a destroyed object.
    ~TUrlRecorder() override {
        for (const char* scheme : {"http", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url) { Opened << url; }
};

// The project information of the program's main window.
const QString Homepage = "www.example.org/velmorcron";
const QString UpdatePage = "www.example.org/velmorcron/vercheck.php";

// The web addresses carry no scheme on purpose, so that the tests can see one being added when
// they are opened.
void SetUpAddresses(TVmProjectInfo& info) {
    info.ProjectHomepage = Homepage;
    info.SupportHomepage = Homepage;
    info.UpdateCheckPage = UpdatePage;
    info.SupportEMail = "support@example.org";
}

void SetUpAsProgram(TVmProjectInfo& info) {
    SetUpAddresses(info);
    info.SetProjectName("velmorCron");
    info.ProjectIdent = "vmcron";
    info.VersionMajor = 1;
    info.VersionMinor = 4;
    info.AboutDialogStyle = adVersion3;
    info.UseVersionInfo = true;
    info.Loaded();
}

struct TVersionTextCase : test::TNamedCase {
    uint16_t Major, Minor, Build;
    TVelmorReleaseType Release;
    const char* Text;
    const char* UrlVersion;
};

class VersionText : public ::testing::TestWithParam<TVersionTextCase> {};

// Both texts are built from the same fields, but the address carries only major and minor.
TEST_P(VersionText, ShowsVersionAndUpdateAddress) {
    const TVersionTextCase& c = GetParam();
    TVmProjectInfo info;
    SetUpAddresses(info);
    info.VersionMajor = c.Major;
    info.VersionMinor = c.Minor;
    info.VersionBuild = c.Build;
    info.VersionRelease = c.Release;
    info.ProjectIdent = "vmcron";
    EXPECT_EQ(info.GetVersionText(), c.Text);
    EXPECT_EQ(info.GetUpdateCheckUrl(),
              QString("www.example.org/velmorcron/vercheck.php?product=vmcron&version=") + c.UrlVersion);
}

// The minor number is padded to two digits, so 1 and 4 give 1.04 while 123 stays 123. A build of 0
// is left out. For a release candidate the build becomes its number: build 2 gives "1.04 RC2"
// rather than a third part.
INSTANTIATE_TEST_SUITE_P(
    All, VersionText,
    ::testing::Values(
        TVersionTextCase{"Final", 1, 4, 0, rtFinalRelease, "1.04", "1.04"},
        TVersionTextCase{"FinalWithBuild", 1, 4, 2, rtFinalRelease, "1.04.2", "1.04"},
        TVersionTextCase{"Beta", 2, 10, 3, rtBetaRelease, "2.10.3 beta", "2.10"},
        TVersionTextCase{"SecondCandidate", 1, 4, 2, rtReleaseCandidate, "1.04 RC2", "1.04"},
        TVersionTextCase{"CandidateWithoutNumber", 1, 4, 0, rtReleaseCandidate, "1.04 RC", "1.04"},
        TVersionTextCase{"AlphaWithoutBuild", 1, 4, 0, rtAlphaRelease, "1.04 alpha", "1.04"},
        TVersionTextCase{"AlphaWithThreeDigitMinor", 3, 123, 7, rtAlphaRelease, "3.123.7 alpha", "3.123"},
        TVersionTextCase{"MajorZero", 0, 12, 0, rtFinalRelease, "0.12", "0.12"}),
    test::TCaseName());

TEST(ProjectInfo, AddressesAreEmptyUntilTheBuildGivesThem) {
    TVmProjectInfo info;
    EXPECT_EQ(info.ProjectHomepage, "");
    EXPECT_EQ(info.SupportHomepage, "");
    EXPECT_EQ(info.SupportEMail, "");
    EXPECT_EQ(info.AboutDialogStyle, adVersion1);
    EXPECT_EQ(info.GetUpdateCheckUrl(), "");
    TUrlRecorder recorder;
    // With empty addresses both calls must do nothing; the recorder would catch an attempt to open
    // a bare scheme.
    info.OpenHomepage();
    info.CheckForUpdate();
    EXPECT_TRUE(recorder.Opened.isEmpty());
}

struct TUpdatePageCase : test::TNamedCase {
    const char* Page;
    const char* Ident;
    const char* Url;
};

class UpdateAddress : public ::testing::TestWithParam<TUpdatePageCase> {};

TEST_P(UpdateAddress, AddsProductAndVersionToThePage) {
    TVmProjectInfo info;
    info.UpdateCheckPage = GetParam().Page;
    info.ProjectIdent = GetParam().Ident;
    EXPECT_EQ(info.GetUpdateCheckUrl(), GetParam().Url);
}

// A page that already has a query gets its parameters joined with &, otherwise with a question
// mark. The version is 0.00 because major and minor were left at their initial 0. An empty page
// gives an empty address even if the ident is set.
INSTANTIATE_TEST_SUITE_P(
    All, UpdateAddress,
    ::testing::Values(TUpdatePageCase{"WithoutIdent", "www.example.org/v.php", "",
                                      "www.example.org/v.php?product=&version=0.00"},
                      TUpdatePageCase{"PageWithQuery", "https://example.org/check?os=linux", "vmcron",
                                      "https://example.org/check?os=linux&product=vmcron&version=0.00"},
                      TUpdatePageCase{"NoPage", "", "vmcron", ""}),
    test::TCaseName());

TEST(ProjectInfo, AddressesWithASchemeKeepIt) {
    EXPECT_EQ(AddressWithScheme("www.example.org"), "http://www.example.org");
    EXPECT_EQ(AddressWithScheme("https://example.org/a"), "https://example.org/a");
    // mailto: counts as a scheme although no slashes follow it.
    EXPECT_EQ(AddressWithScheme("mailto:a@example.org"), "mailto:a@example.org");
}

struct TSplitCase : test::TNamedCase {
    std::optional<QString> FileVersion; // nullopt: no version data at all
    QStringList Parts;                  // major, minor, release, build
};

class VersionSplit : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(VersionSplit, SplitsAtPointsOrCommas) {
    const TSplitCase& c = GetParam();
    TvmVersionResource resource;
    if (c.FileVersion)
        resource.Strings["FileVersion"] = *c.FileVersion;
    // A null pointer stands for a program without version data, which is different from an empty
    // FileVersion string.
    const TvmVersionInfo version(c.FileVersion ? &resource : nullptr);
    EXPECT_EQ(QStringList({version.MajorVersion, version.MinorVersion, version.Release, version.Build}),
              c.Parts);
}

const QString NA = InfoNotAvailable;

// The last part goes to the build and the missing middle ones stay empty: 1.4 gives major 1 and
// build 4, and 2.5.1 gives 2, 5, no release, build 1. Commas separate only if there is no point,
// so 1.4,2 splits into 1 and "4,2". With fewer than two parts all four fields read
// InfoNotAvailable.
INSTANTIATE_TEST_SUITE_P(All, VersionSplit,
                         ::testing::Values(TSplitCase{"FourParts", "1.4.0.0", {"1", "4", "0", "0"}},
                                           TSplitCase{"Commas", "1,4,0,0", {"1", "4", "0", "0"}},
                                           TSplitCase{"TwoParts", "1.4", {"1", "", "", "4"}},
                                           TSplitCase{"ThreeParts", "2.5.1", {"2", "5", "", "1"}},
                                           TSplitCase{"PointThenComma", "1.4,2", {"1", "", "", "4,2"}},
                                           TSplitCase{"Empty", "", {NA, NA, NA, NA}},
                                           TSplitCase{"OnePart", "14", {NA, NA, NA, NA}},
                                           TSplitCase{"NoVersionData", std::nullopt, {NA, NA, NA, NA}}),
                         test::TCaseName());

TEST(VersionInfo, ProgramDataAndMissingNames) {
    // Without an argument the object reads the running program's own version data; names absent
    // there read InfoNotAvailable.
    const TvmVersionInfo version;
    EXPECT_EQ(version.ProductName, "velmorCron");
    EXPECT_EQ(version.FileDescription, "velmorCron Task Scheduler");
    EXPECT_EQ(version.FileVersion, "1.4.0.0");
    EXPECT_EQ(QStringList({version.MajorVersion, version.MinorVersion, version.Release, version.Build}),
              QStringList({"1", "4", "0", "0"}));
    EXPECT_EQ(version.Comments, InfoNotAvailable);
    EXPECT_EQ(version.LegalTradeMarks, InfoNotAvailable);
    EXPECT_EQ(ProgramVersionResource().Language, 0x0407);
    const TvmVersionInfo none(nullptr);
    EXPECT_EQ(none.ProductName, InfoNotAvailable);
    EXPECT_EQ(none.CompanyName, InfoNotAvailable);
}

struct TLoadedCase : test::TNamedCase {
    bool UseVersionInfo;
    const char* FileVersion;
    const char* ProductName; // nullptr: missing
    uint16_t Major, Minor, Build;
    const char* ProjectName;
};

class ProjectInfoLoaded : public ::testing::TestWithParam<TLoadedCase> {};

TEST_P(ProjectInfoLoaded, TakesVersionAndNameAndSetsTheDialogCaption) {
    const TLoadedCase& c = GetParam();
    TvmVersionResource resource;
    resource.Strings["FileVersion"] = c.FileVersion;
    // The entry is left out altogether for nullptr, so a missing product name can be told from an
    // empty one.
    if (c.ProductName)
        resource.Strings["ProductName"] = c.ProductName;
    TVmProjectInfo info;
    // These starting values show which fields Loaded() left alone: a 9, 8, 7 or "Vorher" in the
    // result was not replaced.
    info.SetProjectName("Vorher");
    info.VersionMajor = 9;
    info.VersionMinor = 8;
    info.VersionBuild = 7;
    info.UseVersionInfo = c.UseVersionInfo;
    // SetProjectName has already set the caption, so it is spoilt here. Only then does the last
    // check prove that Loaded() sets it, even when the name does not change.
    SetDefaultDialogCaption("etwas anderes");
    info.Loaded(TvmVersionInfo(&resource));
    EXPECT_EQ(std::make_tuple(info.VersionMajor, info.VersionMinor, info.VersionBuild),
              std::make_tuple(c.Major, c.Minor, c.Build));
    EXPECT_EQ(info.ProjectName(), c.ProjectName);
    EXPECT_EQ(DefaultDialogCaption(), c.ProjectName);
}

// The third part becomes VersionBuild and the fourth is ignored: 2,5,3,11 gives build 3. Parts are
// judged one by one, so x.4.y.0 replaces only the minor number. 70000 does not fit into 16 bits
// and leaves the old major 9. Without UseVersionInfo nothing but the caption is set.
INSTANTIATE_TEST_SUITE_P(
    All, ProjectInfoLoaded,
    ::testing::Values(TLoadedCase{"ProgramData", true, "1.4.0.0", "velmorCron", 1, 4, 0, "velmorCron"},
                      TLoadedCase{"EmptyProductKeepsTheName", true, "2,5,3,11", "", 2, 5, 3, "Vorher"},
                      TLoadedCase{"PartsThatAreNoNumbers", true, "x.4.y.0", nullptr, 9, 4, 7, "Vorher"},
                      TLoadedCase{"MajorTooLarge", true, "70000.1.2.3", "Neu", 9, 1, 2, "Neu"},
                      TLoadedCase{"NoVersion", true, "", "Neu", 9, 8, 7, "Neu"},
                      TLoadedCase{"VersionInfoNotUsed", false, "1.4.0.0", "velmorCron", 9, 8, 7, "Vorher"}),
    test::TCaseName());

TEST(ProjectInfo, ChangingTheNameSetsTheDialogCaption) {
    TVmProjectInfo info;
    info.SetProjectName("velmorCron");
    EXPECT_EQ(DefaultDialogCaption(), "velmorCron");
    // A dialog created afterwards picks up the new caption without being told.
    EXPECT_EQ(CreateVmMessage({}, "Text", 0, vkInformation, {vbOk}, 0, -1, -1)->windowTitle(), "velmorCron");
}

TEST(ProjectInfo, HomepageAndUpdateOpenWithScheme) {
    TUrlRecorder recorder;
    TVmProjectInfo info;
    SetUpAsProgram(info);
    info.OpenHomepage();
    info.CheckForUpdate();
    // Must be an ASSERT, as the lines below index into the list.
    ASSERT_EQ(recorder.Opened.size(), 2);
    EXPECT_EQ(recorder.Opened[0], QUrl("http://www.example.org/velmorcron"));
    EXPECT_EQ(recorder.Opened[1],
              QUrl("http://www.example.org/velmorcron/vercheck.php?product=vmcron&version=1.04"));
}

struct TAboutCase : test::TNamedCase {
    TVmProjectInfoAboutDialogStyle Style;
    const char* ObjectName;
    const char* Caption;
    bool HasUpdate;
};

class AboutBoxes : public ::testing::TestWithParam<TAboutCase> {};

TEST_P(AboutBoxes, ShowAboutOpensTheStyleFilledAndEscConfirms) {
    const TAboutCase& c = GetParam();
    TVmProjectInfo info;
    SetUpAsProgram(info);
    // Set after SetUpAsProgram, which chooses adVersion3 itself.
    info.AboutDialogStyle = c.Style;
    QString name, caption, version, freeware, mail, url;
    bool updateVisible = false;
    // Starts at a value that is neither Accepted nor Rejected, so a finished signal that never
    // arrives is noticed.
    int result = -1;
    test::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QDialog*>(modal);
        ASSERT_NE(box, nullptr);
        name = box->objectName();
        caption = box->windowTitle();
        version = box->findChild<QLabel*>("txVersion")->text();
        freeware = box->findChild<QLabel*>("txFreeware")->text();
        mail = box->findChild<QLabel*>("txEMail")->text();
        url = box->findChild<QLabel*>("txUrl")->text();
        // The first style has no such label and findChild returns null; the && below keeps that
        // null from being used.
        auto* update = box->findChild<QLabel*>("txCheckUpdate");
        updateVisible = update && update->isVisible() && box->findChild<QLabel*>("txUpdate")->isVisible();
        test::SaveScreenshot(box, c.ObjectName);
        // The box is connected before the key press, because its result is no longer within reach
        // once ShowAbout() returns.
        QObject::connect(box, &QDialog::finished, [&](int r) { result = r; });
        QTest::keyClick(box, Qt::Key_Escape);
    });
    info.ShowAbout();
    EXPECT_EQ(name, c.ObjectName);
    EXPECT_EQ(caption, QString::fromUtf8(c.Caption));
    EXPECT_EQ(version, "Version 1.04");
    EXPECT_EQ(freeware, QString::fromUtf8(
                            "Dieses Programm ist Freeware. Es darf ohne Beschränkung weitergegeben werden."));
    EXPECT_EQ(mail, "support@example.org");
    EXPECT_EQ(url, "www.example.org/velmorcron");
    EXPECT_EQ(updateVisible, c.HasUpdate);
    // A plain QDialog answers Esc with Rejected; these boxes must treat it as confirmation.
    EXPECT_EQ(result, QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    All, AboutBoxes,
    ::testing::Values(TAboutCase{"Version1", adVersion1, "wVelmorAbout", "Info über velmorCron", false},
                      TAboutCase{"Version2", adVersion2, "wVelmorAboutV2", "Info über velmorCron", true},
                      TAboutCase{"Version3", adVersion3, "wVelmorAboutV3", "Info über velmorCron", true}),
    test::TCaseName());

struct TNameCase : test::TNamedCase {
    const char* ProjectName;
    const char* Ident;
    const char* Caption;
    const char* Name2;
    bool UpdateVisible;
};

class AboutV3Names : public ::testing::TestWithParam<TNameCase> {};

TEST_P(AboutV3Names, NameLabelsCaptionAndUpdateLink) {
    const TNameCase& c = GetParam();
    TVmProjectInfo info;
    info.SetProjectName(c.ProjectName);
    info.ProjectIdent = c.Ident;
    // The page is given in every row, so the ident alone decides whether the update link appears.
    info.UpdateCheckPage = UpdatePage;
    TwVelmorAboutV3 box(nullptr);
    box.Fill(info);
    // isVisible() is true only for children of a shown window, so the box must be shown before the
    // checks.
    box.show();
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(box.findChild<QLabel*>("txName1")->text(), "velmor");
    EXPECT_EQ(box.findChild<QLabel*>("txName2")->text(), c.Name2);
    EXPECT_EQ(box.findChild<QLabel*>("txCheckUpdate")->isVisible(), c.UpdateVisible);
    EXPECT_EQ(box.findChild<QLabel*>("txUpdate")->isVisible(), c.UpdateVisible);
    EXPECT_EQ(box.UpdateUrl().isEmpty(), !c.UpdateVisible);
}

// A name starting with "velmor" in exactly this case is split, and the rest goes to the second
// label: velmorPlan gives Plan. Other names, VelmorPlan included, leave that label at Cron. The
// caption uses the full name, or a general text if there is none.
INSTANTIATE_TEST_SUITE_P(
    All, AboutV3Names,
    ::testing::Values(
        TNameCase{"Program", "velmorCron", "vmcron", "Info über velmorCron", "Cron", true},
        TNameCase{"OtherVelmorProduct", "velmorPlan", "", "Info über velmorPlan", "Plan", false},
        TNameCase{"CapitalPrefixIsNoProduct", "VelmorPlan", "x", "Info über VelmorPlan", "Cron", true},
        TNameCase{"ForeignName", "Planer", "", "Info über Planer", "Cron", false},
        TNameCase{"NoName", "", "", "Programminformation", "Cron", false}),
    test::TCaseName());

TEST(AboutLinks, EachLinkOpensItsAddress) {
    TUrlRecorder recorder;
    TVmProjectInfo info;
    SetUpAsProgram(info);
    TwVelmorAboutV2 box(nullptr);
    box.Fill(info);
    box.show();
    // The order of the clicks fixes the order of the recorded addresses checked below.
    for (const char* link : {"txEMail", "txUrl", "txCheckUpdate", "txProperties"})
        QTest::mouseClick(box.findChild<QLabel*>(link), Qt::LeftButton);
    ASSERT_EQ(recorder.Opened.size(), 4);
    EXPECT_EQ(recorder.Opened[0], QUrl("mailto:support@example.org"));
    EXPECT_EQ(recorder.Opened[1], QUrl("http://www.example.org/velmorcron"));
    EXPECT_EQ(recorder.Opened[2],
              QUrl("http://www.example.org/velmorcron/vercheck.php?product=vmcron&version=1.04"));
    // txProperties leads to the program's folder, hence the file scheme in the recorder.
    EXPECT_EQ(recorder.Opened[3], QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
}

// Like every other dialog the box stands centred over its owner, not at the owner's corner.
TEST(AboutPlacement, CentredOnTheOwnerAndInsideTheWorkArea) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow owner;
    owner.setGeometry(work.x() + 20, work.y() + 30, 600, 500);
    owner.show();
    const QPoint offset = TwVelmorAboutV3(&owner).frameGeometry().center() - owner.frameGeometry().center();
    // One pixel of difference is allowed, because halving an odd width or height has to round.
    EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
    // Only 100 pixels of the owner remain inside the work area, so a centred box would stick out
    // at the right and the bottom.
    owner.move(work.x() + work.width() - 100, work.y() + work.height() - 100);
    // The box is 440 x 310 and is pushed back to 50 pixels from the edges. In a work area of 1920
    // x 1040 at the origin that is 1430, 680.
    EXPECT_EQ(TwVelmorAboutV3(&owner).pos(),
              QPoint(work.x() + work.width() - 440 - 50, work.y() + work.height() - 310 - 50));
    const QSize small(339, 255);
    // Without an owner the box is centred in the work area; the integer halves of 339 and 255 are
    // 169 and 127.
    EXPECT_EQ(TwVelmorAbout(nullptr).geometry(),
              QRect(work.center() - QPoint(small.width() / 2, small.height() / 2), small));
}

// A build without the publisher's addresses offers no link that would lead nowhere.
TEST(AboutLinks, MissingAddressesLeaveTheirRowsOut) {
    for (bool withAddresses : {false, true}) {
        SCOPED_TRACE(withAddresses ? "with addresses" : "without addresses");
        TVmProjectInfo info;
        info.SetProjectName("velmorCron");
        // The ident is set in both passes, so it is the missing update page alone that hides the
        // update row.
        info.ProjectIdent = "vmcron";
        if (withAddresses)
            SetUpAddresses(info);
        TwVelmorAboutV3 box(nullptr);
        box.Fill(info);
        box.show();
        for (const char* name :
             {"txEMailCaption", "txEMail", "txUrlCaption", "txUrl", "txUpdate", "txCheckUpdate"})
            EXPECT_EQ(box.findChild<QLabel*>(name)->isVisible(), withAddresses) << name;
    }
}

// The icon's place is 128 pixels wide; a smaller picture would stand in its corner.
TEST(AboutIcon, DrawnAtTheSizeOfItsPlace) {
    for (TVmProjectInfoAboutDialogStyle style : {adVersion2, adVersion3}) {
        TVmProjectInfo info;
        info.AboutDialogStyle = style;
        info.ProjectIcon = ProgramIconSet();
        QSize shown, place;
        test::OnNextModal([&](QWidget* box) {
            const auto* icon = box->findChild<QLabel*>("imIcon");
            // The size is taken in device-independent pixels, as the label's size is: a picture of
            // 256 pixels at a ratio of 2 counts as 128.
            shown = icon->pixmap().deviceIndependentSize().toSize();
            place = icon->size();
            box->close();
        });
        info.ShowAbout();
        EXPECT_EQ(place, QSize(128, 128)) << style;
        // Compared with the real size of the label, so the picture has to fill its place in both
        // styles.
        EXPECT_EQ(shown, place) << style;
    }
}

} // namespace

#include "test_projinfo.moc"
