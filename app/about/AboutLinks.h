#pragma once

#include <QString>

namespace kz {

// Where the About box's three links lead. Each is a target the desktop can
// open (a web address, a file: URL, a mailto: address), or empty: then the
// link is not shown at all, so that no link leads nowhere.
struct TAboutLinks {
    QString WebPage;
    QString WebPageText; // what the web page link says
    QString Mail;
    QString Donation;
    bool operator==(const TAboutLinks&) const = default;
};

// The links from the build's settings (see About.cmake): the product web
// page, or when none is set the user guide at guidePath as a file: URL (none
// when the guide is not there); the mail address, with or without its
// "mailto:"; the donation page. Blank settings count as none.
TAboutLinks MakeAboutLinks(const QString& webPage, const QString& mailAddress,
                           const QString& donationPage, const QString& guidePath);

// The links this program was built with, the guide being the one installed
// beside programFile.
TAboutLinks BuiltAboutLinks(const QString& programFile);

// The user guide's page for the program file at programFile, installed at
// <program folder>/../share/korvane-zivav/help/index.html (also in the build
// tree, and in a package unpacked anywhere).
QString InstalledGuidePath(const QString& programFile);

} // namespace kz
