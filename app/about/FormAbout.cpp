/*
 * Builds a fixed-size About dialog with hard-coded geometry. The Create steps run in a set order:
 * the group box first, because it parents every line, picture and link. CreateLinks comes last
 * among those that touch links, because it calls SetLinks, which needs all three link labels. Each
 * non-spontaneous show reads the FileVersion entry from the program file's version record into the
 * version line. Each link click opens the matching target stored in links_.
 */
#include "FormAbout.h"

#include <cstdint>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "AboutTexts.h"
#include "ClickLabel.h"
#include "Colors.h"
#include "JpegDecoder.h"
#include "ProgramPath.h"
#include "ShellOpen.h"
#include "VersionInfo.h"

// The pictures are compiled into this static library; resources in a static
// library register only when asked to.
static void RegisterAboutPictures() {
    Q_INIT_RESOURCE(AboutPictures);
}

namespace kz {

namespace {

// Shown until ShowVersion finds a FileVersion entry, and kept when it finds none.
const QString kStartVersion = QStringLiteral("Version 1.0.0 Build 8");

QString Text(const char16_t* text) {
    // The AboutTexts arrays are null-terminated UTF-16 strings, which fromUtf16 reads up to the
    // terminator.
    return QString::fromUtf16(text);
}

// Pixel sizes, not point sizes, keep the text at the size the fixed layout expects.
QFont Verdana(int pixels, bool bold, bool underline = false) {
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

void SetTextColor(QWidget* widget, TColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    widget->setPalette(palette);
}

// A label sized to its text, at (x, y) of its parent.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                  int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    // The label is sized to its text before it is placed, so only its top-left corner is fixed.
    label->adjustSize();
    label->move(x, y);
    return label;
}

TClickLabel* MakeLink(QWidget* parent, const QString& name, const QString& text, const QRect& at) {
    auto* link = new TClickLabel(text, parent);
    link->setObjectName(name);
    link->setFont(Verdana(9, true, true));
    SetTextColor(link, clBlue);
    // Links get a fixed geometry rather than being sized to their text; SetLinks elides the web
    // page text to this width.
    link->setGeometry(at);
    return link;
}

// A picture control; a picture that failed to load leaves it blank.
QLabel* MakePicture(QWidget* parent, const QString& name, const QRect& at, const QImage& image,
                    bool proportional) {
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setGeometry(at);
    picture->setAlignment(proportional ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    if (!image.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(image);
        // Only proportional pictures are scaled, keeping their aspect ratio; the others are shown
        // at natural size from the top-left and clipped by the label.
        if (proportional && pixmap.size() != at.size())
            pixmap = pixmap.scaled(at.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture->setPixmap(pixmap);
    }
    return picture;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    // Must run before the ":/about/" pictures are loaded in CreateMakerLines and
    // CreateProductLines; without it they load as null images and the picture controls stay blank.
    RegisterAboutPictures();
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Korvane Zivav"));
    // A light face of its own: the lines keep their fixed dark colours
    // (maroon, blue, black), which a dark desktop palette would put on a dark
    // background. QPalette derives light text roles from the button colour.
    setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
    setAutoFillBackground(true);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    // The dialog's size and starting position are fixed numbers that match the child widgets'
    // hard-coded coordinates.
    setFixedSize(435, 377);
    move(411, 196);

    // The order matters: each later step places widgets in gbxabout, and CreateLinks needs
    // lblWebpage from CreateMakerLines.
    CreateGroupBox();
    CreateMakerLines();
    CreateProductLines();
    CreateLinks();
    CreateButton();
}

void TfrmAbout::CreateGroupBox() {
    // Every child's coordinates are relative to this box, not to the dialog.
    gbxabout = new QGroupBox(this);
    gbxabout->setObjectName(QStringLiteral("gbxabout"));
    gbxabout->setGeometry(6, 8, 421, 311);
}

void TfrmAbout::CreateMakerLines() {
    imgMakerLogo = MakePicture(gbxabout, QStringLiteral("imgMakerLogo"), QRect(18, 233, 69, 61),
                               LoadJpegPicture(QStringLiteral(":/about/MakerLogo.jpg")), true);
    lblMakerName = MakeLabel(gbxabout, QStringLiteral("lblMakerName"), Text(about::kMakerName),
                             Verdana(11, true), 100, 243);
    SetTextColor(lblMakerName, clMaroon);
    lblAuthor = MakeLabel(gbxabout, QStringLiteral("lblAuthor"), Text(about::kAuthorLine),
                          Verdana(11, true, true), 100, 225);
    lblWebpage =
        MakeLink(gbxabout, QStringLiteral("lblWebpage"), QString(), QRect(100, 261, 161, 12));
    connect(lblWebpage, &TClickLabel::clicked, this, &TfrmAbout::lblWebpageClick);
}

void TfrmAbout::CreateProductLines() {
    Image2 = MakePicture(gbxabout, QStringLiteral("Image2"), QRect(272, 10, 125, 105),
                         LoadJpegPicture(QStringLiteral(":/about/ProductPicture.jpg")), false);
    lblKorvaneMeter = MakeLabel(gbxabout, QStringLiteral("lblKorvaneMeter"),
                                QStringLiteral("KORVANE ZIVAV"), Verdana(19, true), 60, 28);
    SetTextColor(lblKorvaneMeter, clBackground);
    lblVersion = MakeLabel(gbxabout, QStringLiteral("lblVersion"), kStartVersion, Verdana(11, true),
                           118, 60);
    lblCopyright = MakeLabel(gbxabout, QStringLiteral("lblCopyright"), Text(about::kCopyright),
                             Verdana(11, true), 84, 134);
    lblAllrights = MakeLabel(gbxabout, QStringLiteral("lblAllrights"), Text(about::kAllRights),
                             Verdana(11, true), 274, 152);
    lblLegality = MakeLabel(gbxabout, QStringLiteral("lblLegality"), Text(about::kLicence),
                            Verdana(11, false), 92, 178);
}

void TfrmAbout::CreateLinks() {
    lblMyMail = MakeLink(gbxabout, QStringLiteral("lblMyMail"), Text(about::kMailShown),
                         QRect(100, 277, 133, 12));
    connect(lblMyMail, &TClickLabel::clicked, this, &TfrmAbout::lblMyMailClick);
    lblDonateUs = MakeLink(gbxabout, QStringLiteral("lblDonateUs"), QStringLiteral("Donate Us"),
                           QRect(352, 285, 51, 12));
    connect(lblDonateUs, &TClickLabel::clicked, this, &TfrmAbout::lblDonateUsClick);
    // Runs only after all three link labels exist, because SetLinks writes to each of them.
    SetLinks(BuiltAboutLinks(platform::ProgramFilePath()));
}

void TfrmAbout::SetLinks(const TAboutLinks& links) {
    // Clicks read targets from this copy, so later calls to SetLinks change where links lead.
    links_ = links;
    // Cut to the label's fixed width: a long address must not run into the
    // donation link.
    lblWebpage->setText(lblWebpage->fontMetrics().elidedText(links.WebPageText, Qt::ElideRight,
                                                             lblWebpage->width()));
    lblWebpage->setToolTip(links.WebPage);
    lblMyMail->setToolTip(links.Mail);
    lblDonateUs->setToolTip(links.Donation);
    // A link with an empty target is hidden, so its click handler only runs when there is
    // something to open.
    lblWebpage->setVisible(!links.WebPage.isEmpty());
    lblMyMail->setVisible(!links.Mail.isEmpty());
    lblDonateUs->setVisible(!links.Donation.isEmpty());
}

void TfrmAbout::CreateButton() {
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(308, 338, 113, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
}

void TfrmAbout::SetProgramFile(const QString& fileName) {
    programFile_ = fileName;
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // A spontaneous show is the window system restoring the window, not a
    // new showing of the dialog.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfrmAbout::FormShow() {
    ShowVersion();
}

void TfrmAbout::ShowVersion() {
    // An empty programFile_ means the running program's own file is read.
    const QString fileName = programFile_.isEmpty() ? platform::ProgramFilePath() : programFile_;
    std::uint32_t handle = 0;
    const std::uint32_t size = platform::GetFileVersionInfoSize(fileName, &handle);
    // A size of 0 means the file has no version record, and the version line stays as it is.
    if (size == 0)
        return;
    // Zero-filled: should the read fail, the query finds no record in it.
    std::vector<unsigned char> record(size);
    platform::GetFileVersionInfo(fileName, 0, size, record.data());
    const void* value = nullptr;
    std::uint32_t length = 0;
    // The query path ends with VersionKeys[2], the FileVersion key.
    const QString path = QStringLiteral("StringFileInfo\\040904E4\\") + Text(VersionKeys[2]);
    if (platform::VerQueryValue(record.data(), path, &value, &length)) {
        lblVersion->setText(QStringLiteral("Version ") +
                            platform::VersionStringText(value, length));
        // Resized to the new text, since a version string can be longer than the starting text.
        lblVersion->adjustSize();
    }
}

void TfrmAbout::btnOKClick() {
    hide();
}

void TfrmAbout::lblWebpageClick() {
    platform::ShellOpen(links_.WebPage);
}

void TfrmAbout::lblMyMailClick() {
    platform::ShellOpen(links_.Mail);
}

void TfrmAbout::lblDonateUsClick() {
    platform::ShellOpen(links_.Donation);
}

} // namespace kz
