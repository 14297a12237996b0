/*
 * Reads, checks and writes the limits file. Read takes the bytes through SettingsFile::ReadWhole
 * with a 1 MiB cap and hands them to Parse. Parse splits the text into groups of key/value pairs,
 * and ReadGroup turns each group into a TDataLimit or gives a reason, which becomes a line in
 * Problems while the group is skipped. A fault in the file as a whole yields an Unusable result
 * instead. Problem holds the per-limit rules that ReadGroup, Write and the dialog share. Write
 * checks every limit with Problem, refuses when the old file is Unusable, then hands Format's text
 * to SettingsFile::WriteBytes.
 */
#include "LimitsFile.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "KorvaneErrors.h"
#include "SettingsFile.h"

namespace kz::LimitsFile {

namespace {

// Far more than any hand-written file; a larger one is not ours.
constexpr qint64 maxFileBytes = 1 << 20;
// IFNAMSIZ less its terminating zero.
constexpr int maxInterfaceName = 15;

// Keys match case-insensitively on reading; Format writes them in this spelling.
const QString keyInterface = QStringLiteral("Interface");
const QString keyLimit = QStringLiteral("Limit");
const QString keyDirection = QStringLiteral("Direction");
const QString keyPeriod = QStringLiteral("Period");
const QString keyStart = QStringLiteral("Start");
const QString keyWarn = QStringLiteral("Warn");
const QString keyUsed = QStringLiteral("Used");

// The date in Used, e.g. 2026-12-03; QDate::fromString gives an invalid date for an impossible day
// such as 2026-02-30, so such a Used value is refused.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// A group as written: its name, its line and its keys in their order.
struct TGroup {
    QString Name;
    // 1-based line of the [group] header, quoted in the Problems messages.
    int Line = 0;
    QList<std::pair<QString, QString>> Keys;
};

// Empty or blank text gives an empty list, not nothing. Each comma-separated part must be a whole
// number from 1 to 1000, so "80,,100" fails on its empty part.
std::optional<QList<int>> Thresholds(const QString& text) {
    QList<int> list;
    if (text.trimmed().isEmpty())
        return list;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int percent = part.trimmed().toInt(&ok);
        if (!ok || percent < 1 || percent > 1000)
            return std::nullopt;
        list << percent;
    }
    // Sorted and without repeats: " 100, 80,80" gives 80,100.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Turns one group into a limit, or says what is wrong with it.
QString ReadGroup(const TGroup& group, TDataLimit& limit) {
    // Starts from a fresh record so that no field of a previous group carries over.
    limit = TDataLimit{};
    limit.Name = group.Name;
    std::set<QString> seen;
    QString start;
    bool startGiven = false;
    bool limitGiven = false;
    for (const auto& pair : group.Keys) {
        // Named, not bound: a lambda below takes the key (clang 14 takes no
        // structured binding into a lambda).
        const QString& key = pair.first;
        const QString& value = pair.second;
        // Keys compare case-insensitively, so Limit followed by limit counts as the same key given
        // twice.
        if (!seen.insert(key.toLower()).second)
            return QStringLiteral("the key %1 is given twice").arg(key);
        const auto is = [&](const QString& name) {
            return key.compare(name, Qt::CaseInsensitive) == 0;
        };
        // Prefix for value errors that keeps the key as written, e.g. Limit "50 GX" is not an
        // amount such as "50 GB".
        const QString bad = QStringLiteral("%1 \"%2\" is not ").arg(key, value);
        if (is(keyInterface)) {
            // Not checked here: Problem checks it after the loop, and an absent Interface key
            // leaves the field as TDataLimit{} has it.
            limit.Interface = value;
        } else if (is(keyLimit)) {
            const auto amount = DataAmount::Parse(value);
            if (!amount)
                return bad + QStringLiteral("an amount such as \"50 GB\"");
            limit.LimitBytes = amount->Bytes;
            limit.Unit = amount->Unit;
            limitGiven = true;
        } else if (is(keyDirection)) {
            const auto direction = DirectionFromWord(value);
            if (!direction)
                return bad + QStringLiteral("down, up or both");
            limit.Direction = *direction;
        } else if (is(keyPeriod)) {
            const auto period = PeriodFromWord(value);
            if (!period)
                return bad + QStringLiteral("month, week or day");
            limit.Period = *period;
        } else if (is(keyStart)) {
            // Kept as text, because its meaning depends on Period, which may come after Start in
            // the group.
            start = value;
            startGiven = true;
        } else if (is(keyWarn)) {
            const auto warn = Thresholds(value);
            if (!warn)
                return bad + QStringLiteral("a list of percentages from 1 to 1000");
            limit.WarnPercent = *warn;
        } else if (is(keyUsed)) {
            // "<amount> <date>": the date is the last word.
            const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
            // For "1.5 GB 2026-12-03" the last space is at 6, giving the date "2026-12-03" and the
            // amount "1.5 GB"; a value with no space fails both parts.
            const QDate date =
                space > 0 ? QDate::fromString(value.mid(space + 1), dateFormat) : QDate();
            const auto amount = space > 0 ? DataAmount::Parse(value.left(space)) : std::nullopt;
            if (!amount || !date.isValid())
                return bad + QStringLiteral("an amount and a date such as \"1.5 GB 2026-12-03\"");
            limit.UsedBytes = amount->Bytes;
            limit.UsedUnit = amount->Unit;
            limit.UsedDate = date;
        } else {
            return QStringLiteral("the key %1 is not known").arg(key);
        }
    }
    // Limit is the only key that must be present; every other absent key keeps its TDataLimit{}
    // value, which Problem then checks.
    if (!limitGiven)
        return QStringLiteral("it has no Limit");
    // Start is read only now, once Period is final; for a month it must be the number 1 to 31.
    if (startGiven && limit.Period == TLimitPeriod::Month) {
        bool ok = false;
        limit.Start = start.toInt(&ok);
        if (!ok || limit.Start < 1 || limit.Start > 31)
            return QStringLiteral("Start \"%1\" is not a day of the month from 1 to 31").arg(start);
    } else if (startGiven && limit.Period == TLimitPeriod::Week) {
        const auto weekday = WeekdayFromWord(start);
        if (!weekday)
            return QStringLiteral("Start \"%1\" is not a weekday").arg(start);
        limit.Start = *weekday;
    } else {
        // Also reached when Start is absent for a month or week, which then gets 1, and when Start
        // is given for a day period, whose text is then ignored unchecked.
        limit.Start = 1; // a day's period starts at midnight: Start is not used
    }
    // The shared rules catch what the keys above do not: the name, a missing or malformed
    // Interface, a zero limit, an unknown unit.
    return Problem(limit);
}

// The result for a file that is unusable as a whole: no limits, only the reason.
TReadResult Damaged(const QString& reason) {
    TReadResult result;
    result.outcome = TReadResult::Unusable;
    result.Reason = reason;
    return result;
}

} // namespace

std::optional<QList<int>> ParseThresholds(const QString& text) {
    return Thresholds(text);
}

QString FileName() {
    return QStringLiteral("limits.conf");
}

// The folder part of settingsFile plus limits.conf: "/a/b/config.kmr" gives "/a/b/limits.conf".
QString PathBeside(const QString& settingsFile) {
    return QFileInfo(settingsFile).path() + QLatin1Char('/') + FileName();
}

QString Problem(const TDataLimit& limit) {
    // A name may not hold [ ] ; CR or LF, nor leading or trailing blanks; Parse cuts at ; and
    // trims, so such a name would not read back unchanged from Format's "[name]" header.
    static const QRegularExpression badName(QStringLiteral("[\\[\\];\\r\\n]"));
    static const QRegularExpression badInterface(QStringLiteral("[\\s/;:]"));
    if (limit.Name.trimmed().isEmpty() || limit.Name.trimmed() != limit.Name ||
        limit.Name.contains(badName))
        return QStringLiteral("the name \"%1\" is empty, or holds [ ] ; or a line break")
            .arg(limit.Name);
    // Interface: 1 to 15 characters, with no whitespace, / ; or :; "all" passes as an ordinary
    // name.
    if (limit.Interface.isEmpty() || limit.Interface.size() > maxInterfaceName ||
        limit.Interface.contains(badInterface))
        return QStringLiteral("Interface \"%1\" is neither \"all\" nor an interface name")
            .arg(limit.Interface);
    if (limit.LimitBytes == 0)
        return QStringLiteral("the limit is 0 bytes");
    if (DataAmount::UnitBytes(limit.Unit) == 0)
        return QStringLiteral("\"%1\" is not a unit").arg(limit.Unit);
    // Start ranges apply only to month and week; the Start of a day period is not checked.
    if (limit.Period == TLimitPeriod::Month && (limit.Start < 1 || limit.Start > 31))
        return QStringLiteral("Start %1 is not a day of the month from 1 to 31").arg(limit.Start);
    if (limit.Period == TLimitPeriod::Week && (limit.Start < 1 || limit.Start > 7))
        return QStringLiteral("Start %1 is not a weekday from 1 to 7").arg(limit.Start);
    // Only the range of each threshold is checked here, not their order or repeats.
    for (const int percent : limit.WarnPercent)
        if (percent < 1 || percent > 1000)
            return QStringLiteral("the threshold %1 % is not from 1 to 1000").arg(percent);
    return {};
}

TReadResult Parse(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 or a NUL character makes the whole file Unusable.
    if (decoder.hasError() || text.contains(QChar(u'\0')))
        return Damaged(QStringLiteral("it is not UTF-8 text"));
    QList<TGroup> groups;
    // The text is split at LF alone; trimmed then drops the CR of CRLF lines.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        QString line = lines[i].trimmed();
        // A comment: a line that starts with ; or #, or what follows a ; on
        // a line.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // A ; anywhere ends the line, so no value can hold one, whereas # counts only at the start
        // of a line.
        if (const qsizetype semicolon = line.indexOf(QLatin1Char(';')); semicolon >= 0)
            line = line.left(semicolon).trimmed();
        if (line.isEmpty())
            continue;
        // "[ Mobile ]" names the group "Mobile"; an empty or bad name is kept here and rejected
        // later by Problem through ReadGroup.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            groups.append(TGroup{line.mid(1, line.size() - 2).trimmed(), number, {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An index of -1 (no =) or 0 (empty key) makes the whole file Unusable, not just the
        // group.
        if (equals <= 0)
            return Damaged(QStringLiteral("line %1 is neither a [group], a key=value nor a "
                                          "comment")
                               .arg(number));
        if (groups.isEmpty())
            return Damaged(
                QStringLiteral("line %1 has a key before the first [group]").arg(number));
        // Split at the first =, so "Limit=a=b" has the value "a=b"; repeated keys are left for
        // ReadGroup to report.
        groups.last().Keys.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    TReadResult result;
    result.outcome = TReadResult::Read;
    std::set<QString> names;
    for (const TGroup& group : groups) {
        // Names compare case-sensitively. The first group of a name claims it even when ReadGroup
        // then rejects that group, so a later group of the same name is skipped too.
        if (!names.insert(group.Name).second) {
            result.Problems << QStringLiteral("[%1] (line %2): a limit of that name comes "
                                              "before it; this one is skipped")
                                   .arg(group.Name)
                                   .arg(group.Line);
            continue;
        }
        TDataLimit limit;
        if (const QString problem = ReadGroup(group, limit); !problem.isEmpty())
            result.Problems << QStringLiteral("[%1] (line %2): %3; this limit is skipped")
                                   .arg(group.Name)
                                   .arg(group.Line)
                                   .arg(problem);
        else
            result.Limits << limit;
    }
    return result;
}

TReadResult Read(const QString& path) {
    const SettingsFile::TextResult file = SettingsFile::ReadWhole(path, maxFileBytes);
    // Missing gives a Missing result with no limits; any other outcome but Unusable goes on to the
    // size check and Parse.
    switch (file.outcome) {
    case SettingsFile::ReadResult::Missing:
        return TReadResult{};
    case SettingsFile::ReadResult::Unusable:
        return Damaged(QStringLiteral("it is %1").arg(file.Reason));
    default:
        break;
    }
    // ReadWhole reads one byte past the cap, so a file over 1048576 bytes is Unusable rather than
    // cut short.
    if (file.Longer)
        return Damaged(QStringLiteral("it is larger than %1 bytes").arg(maxFileBytes));
    return Parse(file.Bytes);
}

QByteArray Format(const QList<TDataLimit>& limits) {
    QString text;
    for (const TDataLimit& limit : limits) {
        // One blank line between groups, none before the first.
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("[%1]\n").arg(limit.Name);
        text += keyInterface + QLatin1Char('=') + limit.Interface + QLatin1Char('\n');
        text += keyLimit + QLatin1Char('=') + DataAmount::Format(limit.LimitBytes, limit.Unit) +
                QLatin1Char('\n');
        text +=
            keyDirection + QLatin1Char('=') + DirectionWord(limit.Direction) + QLatin1Char('\n');
        text += keyPeriod + QLatin1Char('=') + PeriodWord(limit.Period) + QLatin1Char('\n');
        // Start is written only where Problem checks it: for a month as a day number, for a week
        // through WeekdayWord.
        if (limit.Period == TLimitPeriod::Month)
            text += keyStart + QLatin1Char('=') + QString::number(limit.Start) + QLatin1Char('\n');
        else if (limit.Period == TLimitPeriod::Week)
            text += keyStart + QLatin1Char('=') + WeekdayWord(limit.Start) + QLatin1Char('\n');
        QStringList warn;
        for (const int percent : limit.WarnPercent)
            warn << QString::number(percent);
        // Warn is always written; an empty list gives "Warn=", which Thresholds reads back as an
        // empty list.
        text += keyWarn + QLatin1Char('=') + warn.join(QLatin1Char(',')) + QLatin1Char('\n');
        // Used is written only with a valid date, in the "<amount> <date>" form that ReadGroup
        // splits at the last space.
        if (limit.UsedDate.isValid())
            text += keyUsed + QLatin1Char('=') +
                    DataAmount::Format(limit.UsedBytes, limit.UsedUnit) + QLatin1Char(' ') +
                    limit.UsedDate.toString(dateFormat) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

void Write(const QString& path, const QList<TDataLimit>& limits) {
    // Throws, so the first refused limit ends Write before anything is written.
    const auto refuse = [&](const QString& reason) {
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), reason)
                                .toStdString());
    };
    // Exact, case-sensitive names, as Parse compares them.
    std::set<QString> names;
    for (const TDataLimit& limit : limits) {
        if (const QString problem = Problem(limit); !problem.isEmpty())
            refuse(
                QStringLiteral("The limit \"%1\" cannot be saved: %2.").arg(limit.Name, problem));
        if (!names.insert(limit.Name).second)
            refuse(QStringLiteral("Two limits are named \"%1\".").arg(limit.Name));
    }
    // A file that cannot be read as a whole holds what its owner wrote and
    // this reader does not understand: it is not replaced.
    const TReadResult old = Read(path);
    // Missing and Read both go on, so a file with groups skipped as Problems is still replaced, by
    // these limits alone.
    if (old.outcome == TReadResult::Unusable)
        refuse(QStringLiteral("The limits there cannot be read (%1) and are left alone.")
                   .arg(old.Reason));
    // WriteBytes repeats the regular-file and read-only checks itself before it replaces the file.
    SettingsFile::WriteBytes(path, Format(limits));
}

} // namespace kz::LimitsFile
