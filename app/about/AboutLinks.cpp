/*
 * Builds the About box's link targets from build-time strings. A web page takes priority; without
 * one, the installed user guide becomes a file: URL, but only if the file exists. Mail gains a
 * "mailto:" prefix, and blank values stay empty so their links are hidden.
 */
#include "AboutLinks.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

// The build's settings, as strings; About.cmake defines them.
#ifndef KZ_WEB_PAGE
#define KZ_WEB_PAGE ""
#endif
#ifndef KZ_MAIL_ADDRESS
// A build that defines none of these gets empty strings, so every link stays hidden.
#define KZ_MAIL_ADDRESS ""
#endif
#ifndef KZ_DONATION_PAGE
#define KZ_DONATION_PAGE ""
#endif

namespace kz {

QString InstalledGuidePath(const QString& programFile) {
    const QString folder = QFileInfo(programFile).absolutePath();
    // cleanPath resolves the ".." step, giving a path with the program folder's parent in it.
    return QDir::cleanPath(folder + QStringLiteral("/../share/korvane-zivav/help/index.html"));
}

TAboutLinks MakeAboutLinks(const QString& webPage, const QString& mailAddress,
                           const QString& donationPage, const QString& guidePath) {
    TAboutLinks links;
    const QString page = webPage.trimmed();
    if (!page.isEmpty()) {
        links.WebPage = page;
        const QUrl url(page);
        // The address without its scheme and a lone trailing slash.
        QString shown = url.host().isEmpty() ? page : url.host() + url.path();
        if (shown.endsWith(QLatin1Char('/')))
            shown.chop(1);
        links.WebPageText = shown;
    } else if (!guidePath.isEmpty() && QFileInfo(guidePath).isFile()) {
        links.WebPage = QUrl::fromLocalFile(QFileInfo(guidePath).absoluteFilePath()).toString();
        links.WebPageText = QStringLiteral("User guide");
    }
    const QString mail = mailAddress.trimmed();
    if (!mail.isEmpty())
        links.Mail = mail.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
                         ? mail
                         : QStringLiteral("mailto:") + mail;
    // A blank donation setting trims to empty, and its link is then hidden.
    links.Donation = donationPage.trimmed();
    return links;
}

TAboutLinks BuiltAboutLinks(const QString& programFile) {
    return MakeAboutLinks(QStringLiteral(KZ_WEB_PAGE), QStringLiteral(KZ_MAIL_ADDRESS),
                          QStringLiteral(KZ_DONATION_PAGE),
                          programFile.isEmpty() ? QString() : InstalledGuidePath(programFile));
}

} // namespace kz
