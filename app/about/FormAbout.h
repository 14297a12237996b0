#pragma once

#include <QDialog>
#include <QString>

#include "AboutLinks.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QShowEvent;

namespace kz {

class TClickLabel;

// The key names of a version record's string table. The About box reads
// "FileVersion" only.
inline constexpr const char16_t* VersionKeys[10] = {
    u"CompanyName",     u"FileDescription",  u"FileVersion", u"InternalName",   u"LegalCopyright",
    u"LegalTradeMarks", u"OriginalFileName", u"ProductName", u"ProductVersion", u"Comments"};

// The About box: product title, the version from the program file's version
// record, the maker's picture and lines, and three links. Modeless; OK and
// the close box only hide it, so it is shown again where it was left.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // The program file whose version record ShowVersion reads; empty (the
    // default) means the running program's own file.
    void SetProgramFile(const QString& fileName);

    // Where the links lead; a link without a target is hidden. The dialog
    // starts with the links the program was built with.
    void SetLinks(const TAboutLinks& links);
    const TAboutLinks& Links() const { return links_; }

    // Run on every showing: reads the version anew.
    void FormShow();
    // Replaces the version line with "Version " and the record's FileVersion;
    // leaves it as it is when the file has no record or no such entry.
    void ShowVersion();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateGroupBox();
    void CreateMakerLines();
    void CreateProductLines();
    void CreateLinks();
    void CreateButton();

    void btnOKClick();
    void lblWebpageClick();
    void lblMyMailClick();
    void lblDonateUsClick();

    QString programFile_;
    TAboutLinks links_;

    QGroupBox* gbxabout = nullptr;
    QLabel* imgMakerLogo = nullptr;
    QLabel* lblMakerName = nullptr;
    QLabel* lblAuthor = nullptr;
    TClickLabel* lblWebpage = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblKorvaneMeter = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblAllrights = nullptr;
    QLabel* lblLegality = nullptr;
    TClickLabel* lblMyMail = nullptr;
    TClickLabel* lblDonateUs = nullptr;
    QPushButton* btnOK = nullptr;
};

} // namespace kz
