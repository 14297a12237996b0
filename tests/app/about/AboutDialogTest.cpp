/*
 * Exercises the about dialog TfrmAbout with GoogleTest and Qt's test helpers. It checks the
 * dialog's fixed frame, where each control sits, fonts and colours, pictures, version text,
 * hide-and-show behaviour and links, and also the free functions that turn build settings into
 * link targets. Find looks up a child by object name and VersionText reads the version label
 * through it. UrlRecorder takes over the desktop's URL opening so clicks can be checked without
 * launching anything. Each test builds its own dialog, and the palette test restores the
 * application palette only after its dialog has been destroyed.
 */
#include <cstdlib>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "../../platform/ElfFixture.h"
#include "AboutLinks.h"
#include "Colors.h"
#include "FormAbout.h"
#include "VersionInfo.h"
#include "VersionRecordWriter.h"

namespace {

using kz::TfrmAbout;

// The version label's text before any version record is read; tests compare against it to show the
// dialog fell back instead of reading a record.
const QString kStartVersion = QStringLiteral("Version 1.0.0 Build 8");

// Uses EXPECT rather than ASSERT so it can return a value: a missing child records a non-fatal
// failure tagged with the name and yields null. Callers that go on to dereference inside a loop
// assert on the result first.
template <typename T = QWidget> T* Find(TfrmAbout& dialog, const char* name) {
    auto* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString VersionText(TfrmAbout& dialog) {
    return Find<QLabel>(dialog, "lblVersion")->text();
}

// Collects the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Registers this object's open slot for the four schemes, so any QDesktopServices::openUrl
    // with one of them lands in opened instead of reaching the system.
    UrlRecorder() {
        for (const char* scheme : {"https", "http", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Unregistering keeps later tests from delivering URLs to this object once it is destroyed.
    ~UrlRecorder() override {
        for (const char* scheme : {"https", "http", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Every URL delivered, in arrival order; tests clear it per case or count from zero.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST(AboutDialog, CaptionPlacementAndFrame) {
    TfrmAbout dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("frmAbout"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Korvane Zivav"));
    // Equal size, minimum and maximum mean the frame cannot be resized, which matches the close
    // box being the only title-bar button checked for.
    EXPECT_EQ(dialog.size(), QSize(435, 377));
    EXPECT_EQ(dialog.minimumSize(), QSize(435, 377));
    EXPECT_EQ(dialog.maximumSize(), QSize(435, 377));
    EXPECT_EQ(dialog.pos(), QPoint(411, 196));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(dialog.font().pixelSize(), 11);
}

TEST(AboutDialog, ControlsSitWhereTheyBelong) {
    TfrmAbout dialog;
    struct Case {
        const char* name;
        const char* parent;
        QRect geometry; // an empty size: the control sizes itself to its text
    };
    const Case cases[] = {
        {"gbxabout", "frmAbout", QRect(6, 8, 421, 311)},
        {"imgMakerLogo", "gbxabout", QRect(18, 233, 69, 61)},
        {"lblMakerName", "gbxabout", QRect(100, 243, 0, 0)},
        {"lblAuthor", "gbxabout", QRect(100, 225, 0, 0)},
        {"lblWebpage", "gbxabout", QRect(100, 261, 161, 12)},
        {"Image2", "gbxabout", QRect(272, 10, 125, 105)},
        {"lblKorvaneMeter", "gbxabout", QRect(60, 28, 0, 0)},
        {"lblVersion", "gbxabout", QRect(118, 60, 0, 0)},
        {"lblCopyright", "gbxabout", QRect(84, 134, 0, 0)},
        {"lblAllrights", "gbxabout", QRect(274, 152, 0, 0)},
        {"lblLegality", "gbxabout", QRect(92, 178, 0, 0)},
        {"lblMyMail", "gbxabout", QRect(100, 277, 133, 12)},
        {"lblDonateUs", "gbxabout", QRect(352, 285, 51, 12)},
        {"btnOK", "frmAbout", QRect(308, 338, 113, 25)},
    };
    for (const Case& c : cases) {
        QWidget* widget = Find(dialog, c.name);
        ASSERT_NE(widget, nullptr);
        // A parent of frmAbout means the control sits directly on the dialog; gbxabout means it
        // sits inside the group box, whose coordinates its geometry uses.
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent)) << c.name;
        // An empty rectangle marks a label that sizes itself: for lblVersion only the position
        // (118, 60) is compared, and its size must equal sizeHint, so it fits its text exactly.
        if (c.geometry.isEmpty()) {
            EXPECT_EQ(widget->pos(), c.geometry.topLeft()) << c.name;
            EXPECT_EQ(widget->size(), widget->sizeHint()) << c.name;
        } else {
            EXPECT_EQ(widget->geometry(), c.geometry) << c.name;
        }
    }
    EXPECT_TRUE(Find<QGroupBox>(dialog, "gbxabout")->title().isEmpty());
    EXPECT_EQ(Find<QLabel>(dialog, "lblKorvaneMeter")->text(), QStringLiteral("KORVANE ZIVAV"));
    EXPECT_EQ(VersionText(dialog), kStartVersion);
    EXPECT_EQ(Find<QLabel>(dialog, "lblDonateUs")->text(), QStringLiteral("Donate Us"));
    EXPECT_EQ(Find<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
}

TEST(AboutDialog, FontsAndColours) {
    TfrmAbout dialog;
    struct Case {
        const char* name;
        int pixels;
        bool bold;
        bool underline;
        QColor colour; // invalid: the palette's own
    };
    const QColor blue(0, 0, 255);
    const Case cases[] = {
        {"lblMakerName", 11, true, false, QColor(128, 0, 0)},
        {"lblAuthor", 11, true, true, QColor()},
        {"lblWebpage", 9, true, true, blue},
        {"lblKorvaneMeter", 19, true, false, kz::ToQColor(kz::clBackground)},
        {"lblVersion", 11, true, false, QColor()},
        {"lblCopyright", 11, true, false, QColor()},
        {"lblAllrights", 11, true, false, QColor()},
        {"lblLegality", 11, false, false, QColor()},
        {"lblMyMail", 9, true, true, blue},
        {"lblDonateUs", 9, true, true, blue},
    };
    for (const Case& c : cases) {
        QWidget* label = Find(dialog, c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font().family(), QStringLiteral("Verdana")) << c.name;
        EXPECT_EQ(label->font().pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(label->font().bold(), c.bold) << c.name;
        EXPECT_EQ(label->font().underline(), c.underline) << c.name;
        // Labels left with an invalid colour inherit the palette's text colour, which the
        // dark-palette test then checks for contrast.
        if (c.colour.isValid()) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour) << c.name;
        }
    }
    // Only the three link labels are expected to show the pointing-hand cursor.
    for (const char* link : {"lblWebpage", "lblMyMail", "lblDonateUs"})
        EXPECT_EQ(Find(dialog, link)->cursor().shape(), Qt::PointingHandCursor) << link;
}

TEST(AboutDialog, StaysReadableUnderADarkPalette) {
    const QPalette saved = QApplication::palette();
    // QPalette built from one colour derives its roles from that grey; window text is then forced
    // white to mimic a dark desktop theme.
    QPalette dark(QColor(0x35, 0x35, 0x35)); // light text on dark grey
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    {
        TfrmAbout dialog;
        const QImage image = dialog.grab().toImage();
        // Pixel (2, 2) lies above and left of the group box at (6, 8), so it samples the dialog's
        // own background, which must stay light (lightness over 200) despite the dark palette.
        const QColor background = image.pixelColor(2, 2);
        EXPECT_GT(background.lightness(), 200) << background.name().toStdString();
        // Picture labels are skipped; every text label must differ from the background by more
        // than 100 in lightness, so white inherited text on a light background would fail.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                continue;
            const QColor text = label->palette().color(label->foregroundRole());
            EXPECT_GT(std::abs(text.lightness() - background.lightness()), 100)
                << label->objectName().toStdString() << " " << text.name().toStdString();
        }
    }
    // Restored after the dialog's scope ends so later tests see the original palette.
    QApplication::setPalette(saved);
}

TEST(AboutDialog, PicturesAreShown) {
    TfrmAbout dialog;
    // Both the screenshot and each pixmap are converted to RGB32 so pixel() returns values in the
    // same format.
    const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A ratio of 1 makes widget coordinates equal screenshot pixel coordinates, which the offset
    // arithmetic below relies on.
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"imgMakerLogo", QSize(69, 61)}, Case{"Image2", QSize(125, 105)}}) {
        auto* picture = Find<QLabel>(dialog, c.name);
        ASSERT_NE(picture, nullptr);
        const QImage image = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), c.size) << c.name;
        // The dialog shows the picture's pixels where the control sits.
        const QPoint origin = picture->mapTo(&dialog, QPoint(0, 0));
        // Samples the centre and a point a third across, 8 rows from the bottom; for the 69x61
        // logo these are (34, 30) and (23, 53).
        for (const QPoint at : {QPoint(c.size.width() / 2, c.size.height() / 2),
                                QPoint(c.size.width() / 3, c.size.height() - 8)})
            EXPECT_EQ(shot.pixel(origin + at), image.pixel(at)) << c.name;
    }
}

// The test program carries the program's own version record.
TEST(AboutDialog, EveryShowingReadsTheVersionFromTheProgramFile) {
    TfrmAbout dialog;
    dialog.show();
    EXPECT_EQ(VersionText(dialog), QStringLiteral("Version 1.0.0.32"));
    // Hiding and showing again must read the record again and leave the label sized to its new
    // text.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(VersionText(dialog), QStringLiteral("Version 1.0.0.32"));
    EXPECT_EQ(Find<QLabel>(dialog, "lblVersion")->size(),
              Find<QLabel>(dialog, "lblVersion")->sizeHint());
}

TEST(AboutDialog, ProgramFilesWithoutTheVersionKeepTheStartText) {
    QTemporaryDir dir;
    // A record whose string table lacks "FileVersion".
    constexpr kz::platform::VersionString kStrings[] = {{u"ProductVersion", u"9.9.9.9"}};
    const auto record = kz::platform::BuildVersionRecord(
        {.fixed = {}, .stringTable = u"040904E4", .strings = kStrings});
    const QString noEntry = dir.filePath(QStringLiteral("no-entry"));
    {
        QFile file(noEntry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // MakeElf wraps the record bytes in a section named KZ_VERSION_SECTION, giving a program
        // file with a record but no FileVersion entry.
        file.write(kz::test::MakeElf(
            {{KZ_VERSION_SECTION, QByteArray(reinterpret_cast<const char*>(record.data()),
                                             static_cast<qsizetype>(record.size()))}}));
    }
    // Three failing sources: a program with no record, the file whose record lacks the entry, and
    // a path with no file; each must keep the start text.
    for (const QString& program :
         {QStringLiteral(KZ_NO_RECORD_PROGRAM), noEntry, dir.filePath(QStringLiteral("missing"))}) {
        TfrmAbout dialog;
        dialog.SetProgramFile(program);
        dialog.show();
        EXPECT_EQ(VersionText(dialog), kStartVersion) << qPrintable(program);
    }
}

TEST(AboutDialog, OkAndCloseBoxHideItAndItReturnsWhereItWasLeft) {
    TfrmAbout dialog;
    dialog.show();
    // Moved after showing, so the later checks prove hiding keeps the moved position rather than
    // resetting to (411, 196).
    dialog.move(500, 300);
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.pos(), QPoint(500, 300));
    // close returns true and only hides the dialog; it can be shown again and still reads the
    // version.
    EXPECT_TRUE(dialog.close());
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(500, 300));
    EXPECT_EQ(VersionText(dialog), QStringLiteral("Version 1.0.0.32"));
}

TEST(AboutDialog, LinksOpenTheirTargets) {
    // Created before the dialog so the handlers exist when links are clicked.
    UrlRecorder recorder;
    TfrmAbout dialog;
    const QString page = QStringLiteral("https://meter.example.net/zivav/");
    // Fields in order: web page target, the page label's text, mail target, donation target.
    dialog.SetLinks({page, QStringLiteral("meter.example.net/zivav"),
                     QStringLiteral("mailto:team@example.net"),
                     QStringLiteral("https://donate.example.net/?to=zivav")});
    dialog.show();
    // The page label shows the given text, not the target URL.
    EXPECT_EQ(Find<QLabel>(dialog, "lblWebpage")->text(),
              QStringLiteral("meter.example.net/zivav"));
    struct Case {
        const char* label;
        QString target;
    };
    const Case cases[] = {
        {"lblWebpage", page},
        {"lblMyMail", QStringLiteral("mailto:team@example.net")},
        {"lblDonateUs", QStringLiteral("https://donate.example.net/?to=zivav")},
    };
    for (const Case& c : cases) {
        recorder.opened.clear();
        QWidget* link = Find(dialog, c.label);
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->isVisible()) << c.label;
        QTest::mouseClick(link, Qt::LeftButton);
        ASSERT_EQ(recorder.opened.size(), 1) << c.label;
        EXPECT_EQ(recorder.opened.front(), QUrl(c.target)) << c.label;
        // A right click, or a press that ends outside the label, opens nothing.
        QTest::mouseClick(link, Qt::RightButton);
        // Press inside, release at (-5, -5) outside the label: this must not count as a click.
        QTest::mousePress(link, Qt::LeftButton);
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
        EXPECT_EQ(recorder.opened.size(), 1) << c.label;
    }
}

// The build's settings give the targets: the web page, or else the user
// guide installed beside the program; the mail address with its mailto:
// added when missing; the donation page. Empty settings give no target.
TEST(AboutLinks, TargetsFromTheBuildSettings) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = root.filePath(QStringLiteral("bin/korvane-zivav"));
    // Derives the guide from the program path: root/bin/<program> maps to
    // root/share/.../help/index.html, one level above bin.
    const QString guide = kz::InstalledGuidePath(program);
    EXPECT_EQ(guide, root.filePath(QStringLiteral("share/korvane-zivav/help/index.html")));
    // An empty file is enough; the guide only has to exist to be offered.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(guide).absolutePath()));
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString guideUrl = QUrl::fromLocalFile(guide).toString();
    // A path where no file is created, so the guide fallback gives no link.
    const QString missing = root.filePath(QStringLiteral("elsewhere/index.html"));
    const struct {
        const char* what;
        QString page, mail, donation, guidePath;
        kz::TAboutLinks links;
    } cases[] = {
        {"nothing set: the guide, nothing else",
         "",
         "",
         "",
         guide,
         {guideUrl, "User guide", "", ""}},
        {"nothing set and no guide: no links at all", "", "", "", missing, {}},
        {"nothing set, guide unknown", "", "", "", "", {}},
        {"blank settings count as none", "  ", " ", "\t", guide, {guideUrl, "User guide", "", ""}},
        {"everything set",
         "https://meter.example.net/",
         "team@example.net",
         "https://example.net/give",
         guide,
         {"https://meter.example.net/", "meter.example.net", "mailto:team@example.net",
          "https://example.net/give"}},
        {"a page with a path, a mailto: given",
         "http://example.org/tools/zivav",
         "MAILTO:me@example.org",
         "",
         missing,
         {"http://example.org/tools/zivav", "example.org/tools/zivav", "MAILTO:me@example.org",
          ""}},
    };
    // TAboutLinks needs operator== for this comparison.
    for (const auto& c : cases)
        EXPECT_EQ(kz::MakeAboutLinks(c.page, c.mail, c.donation, c.guidePath), c.links) << c.what;
}

// A link without a target is not there to click; the others are.
TEST(AboutDialog, LinksWithoutATargetAreHidden) {
    // Needed before the guide click at the end of the test.
    UrlRecorder recorder;
    TfrmAbout dialog;
    dialog.show();
    const QString guide =
        QUrl::fromLocalFile(QStringLiteral("/usr/share/korvane-zivav/help/index.html")).toString();
    const struct {
        kz::TAboutLinks links;
        bool page, mail, donation;
    } cases[] = {
        {{guide, "User guide", "", ""}, true, false, false},
        {{}, false, false, false},
        {{"", "", "mailto:a@example.net", ""}, false, true, false},
        {{"", "", "", "https://example.net/give"}, false, false, true},
        {{guide, "User guide", "mailto:a@example.net", "https://example.net/give"},
         true,
         true,
         true},
    };
    for (const auto& c : cases) {
        // Applied to an already shown dialog, so each call must both hide and re-show labels as
        // targets come and go.
        dialog.SetLinks(c.links);
        EXPECT_EQ(Find(dialog, "lblWebpage")->isVisible(), c.page) << c.links.WebPage.toStdString();
        EXPECT_EQ(Find(dialog, "lblMyMail")->isVisible(), c.mail) << c.links.Mail.toStdString();
        EXPECT_EQ(Find(dialog, "lblDonateUs")->isVisible(), c.donation)
            << c.links.Donation.toStdString();
    }
    // A guide target opens as a file URL, and the page label reads "User guide".
    dialog.SetLinks({guide, "User guide", "", ""});
    QTest::mouseClick(Find(dialog, "lblWebpage"), Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.front(), QUrl(guide));
    EXPECT_EQ(Find<QLabel>(dialog, "lblWebpage")->text(), QStringLiteral("User guide"));
}

// As built by default, no link leads to a made-up address: the test program
// has no guide beside it, and nothing else is set.
TEST(AboutDialog, DefaultBuildHasNoPlaceholderLinks) {
    TfrmAbout dialog;
    // No default target may contain "example", so no placeholder address ships in the build.
    for (const QString& target :
         {dialog.Links().WebPage, dialog.Links().Mail, dialog.Links().Donation})
        EXPECT_FALSE(target.contains(QStringLiteral("example"))) << target.toStdString();
    // The dialog's default links equal BuiltAboutLinks for the running executable, so it derives
    // them from its own program path.
    EXPECT_EQ(dialog.Links(), kz::BuiltAboutLinks(QCoreApplication::applicationFilePath()));
}

} // namespace

#include "AboutDialogTest.moc"
