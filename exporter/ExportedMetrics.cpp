/*
 * Joins the interface families with the program families, the latter only once a program tick has
 * arrived, into one exposition text. It also writes such a text to the textfile through QSaveFile,
 * which writes into a temporary file and puts it in place only on commit.
 */
#include "ExportedMetrics.h"

#include <QDir>
#include <QSaveFile>

namespace kz::exporter {

std::string TExportedMetrics::Render(TExpositionFormat format) const {
    std::vector<TMetricFamily> families;
    families.reserve(5);
    Interfaces.AppendFamilies(families);
    if (ProgramsFed)
        Programs.AppendFamilies(families);
    return RenderExposition(families, format);
}

bool WriteTextfile(const QString& folder, const std::string& text, QString& error) {
    QSaveFile file(QDir(folder).filePath(QStringLiteral("korvane_zivav.prom")));
    // A short write also counts as a failure; without commit, QSaveFile discards its temporary
    // file and the previous file stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

} // namespace kz::exporter
