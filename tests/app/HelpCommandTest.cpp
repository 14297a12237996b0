// Help: the current directory's help.chm through the shell, else the
// installed guide through the opener program, else an error that says where
// the guide is. The opener is a small script that records what it was
// asked to open and ends with a chosen status.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "FileOpener.h"
#include "HelpCommand.h"
#include "TempProgramFolder.h"

using namespace kz;

namespace {

// Each test runs with the current directory in a fresh folder (work) and a program file reported
// at root/bin/korvane-zivav, so the installed guide is looked for at
// root/share/korvane-zivav/help/index.html; reported errors and shell opens are collected, not
// shown.
class Help : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid() && work.isValid());
        // Saved before the change so TearDown can put it back; TearDown also restores the previous
        // exception handler.
        savedDirectory = QDir::currentPath();
        // help.chm is looked for in the current directory, so tests place it in work.
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        previousHandler =
            SetApplicationExceptionHandler([this](const std::string& m) { reported.push_back(m); });
        help.ShellOpen = [this](const QString& target) { shellOpened.push_back(target); };
        help.ProgramFile = [this] { return root.path() + QStringLiteral("/bin/korvane-zivav"); };
    }
    void TearDown() override {
        QDir::setCurrent(savedDirectory);
        SetApplicationExceptionHandler(previousHandler);
    }
    QString Guide() const {
        return root.path() + QStringLiteral("/share/korvane-zivav/help/index.html");
    }
    void InstallGuide() {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Guide()).absolutePath()));
        TempProgramFolder::WriteAll(Guide(), "<html></html>");
    }
    // An opener named xdg-open that writes its arguments to "opened" and
    // then runs ending ("exit 3").
    void UseOpener(const char* ending = "exit 0") {
        const QString opener = root.path() + QStringLiteral("/tools/xdg-open");
        ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/tools")));
        // The script writes each of its arguments on a line of its own into Opened(), so a single
        // target reads back as "path\n"; %2 is the ending command, which sets the exit status or
        // crashes the script.
        TempProgramFolder::WriteAll(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > "
                                                           "'%1'\n%2\n")
                                                .arg(Opened(), QString::fromUtf8(ending))
                                                .toUtf8());
        // Owner execute permission is needed for the script to be started as a program.
        QFile(opener).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Replaces the default "xdg-open" with the script's absolute path.
        help.Opener()->Program = opener;
    }
    QString Opened() const { return root.path() + QStringLiteral("/opened"); }
    // Runs Help and, when the opener was started, waits for its outcome.
    void RunAndWait(bool openerExpected) {
        // Spies are made before Execute so that a signal the opener sends early is still seen.
        QSignalSpy opened(help.Opener(), &platform::TFileOpener::Opened);
        QSignalSpy failed(help.Opener(), &platform::TFileOpener::Failed);
        help.Execute();
        // Waits up to 10 s for either outcome; without an opener, one pass of the event loop lets
        // anything Execute queued arrive before the checks.
        if (openerExpected)
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, 10000));
        else
            QCoreApplication::processEvents();
    }

    QTemporaryDir root;
    QTemporaryDir work;
    QString savedDirectory;
    ExceptionHandler previousHandler;
    THelpCommand help;
    std::vector<QString> shellOpened;
    std::vector<std::string> reported;
};

// The guide sits one level above the program's folder: /usr/bin gives
// /usr/share/korvane-zivav/help/index.html.
TEST_F(Help, GuideIsFoundFromTheProgramsFolder) {
    EXPECT_EQ(THelpCommand::GuidePath(QStringLiteral("/usr/bin/korvane-zivav")),
              QStringLiteral("/usr/share/korvane-zivav/help/index.html"));
    EXPECT_EQ(THelpCommand::GuidePath(QStringLiteral("/opt/out/korvane-zivav/bin/korvane-zivav")),
              QStringLiteral("/opt/out/korvane-zivav/share/korvane-zivav/help/index.html"));
    EXPECT_EQ(help.Opener()->Program, QStringLiteral("xdg-open"));
}

TEST_F(Help, CompiledHelpInTheCurrentDirectoryGoesToTheShell) {
    InstallGuide();
    UseOpener();
    // Only the file's presence matters; it is handed to the shell by its relative name.
    TempProgramFolder::WriteAll(work.path() + QStringLiteral("/help.chm"), "ITSF");
    RunAndWait(false);
    EXPECT_EQ(shellOpened, std::vector<QString>{QStringLiteral("help.chm")});
    EXPECT_FALSE(QFile::exists(Opened())) << "the guide was opened as well";
    EXPECT_TRUE(reported.empty());
}

TEST_F(Help, InstalledGuideGoesToTheOpener) {
    InstallGuide();
    UseOpener();
    RunAndWait(true);
    EXPECT_TRUE(shellOpened.empty());
    EXPECT_EQ(TempProgramFolder::ReadAll(Opened()), (Guide() + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Help, UnknownProgramFolderIsSaid) {
    InstallGuide();
    UseOpener();
    // An empty program file stands for a program folder that cannot be found.
    help.ProgramFile = [] { return QString(); }; // the kernel did not tell
    RunAndWait(false);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "The user guide cannot be found: the program's own folder is unknown");
    EXPECT_FALSE(QFile::exists(Opened()));
}

TEST_F(Help, EveryWayItFailsSaysWhereTheGuideIs) {
    struct Case {
        const char* what;
        bool guide;
        const char* ending; // the opener's last command; none: no opener program
        QString message;
    };
    const Case cases[] = {
        {"no guide", false, "exit 0",
         QStringLiteral("The user guide is not installed: %1 does not exist").arg(Guide())},
        {"opener fails", true, "exit 3",
         QStringLiteral("The user guide could not be opened: xdg-open ended with status 3.\n"
                        "It is %1; open it in a web browser")
             .arg(Guide())},
        {"opener crashes", true, "kill -SEGV $$",
         QStringLiteral("The user guide could not be opened: xdg-open crashed.\n"
                        "It is %1; open it in a web browser")
             .arg(Guide())},
        {"no opener", true, nullptr,
         QStringLiteral("The user guide could not be opened: xdg-open could not be started")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty root, so no guide or opener from the case before remains.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        reported.clear();
        if (c.guide)
            InstallGuide();
        // A script is always written; for "no opener" the program is then pointed at a path that
        // does not exist, so starting it fails.
        UseOpener(c.ending ? c.ending : "exit 0");
        if (!c.ending)
            help.Opener()->Program = root.path() + QStringLiteral("/missing/xdg-open");
        // The opener is only asked, and so only waited for, when the guide exists.
        RunAndWait(c.guide);
        ASSERT_EQ(reported.size(), 1u);
        const QString message = QString::fromStdString(reported[0]);
        EXPECT_TRUE(message.startsWith(c.message)) << reported[0];
        // Every message names the guide, including the "no opener" one whose expected start leaves
        // it out.
        EXPECT_TRUE(message.contains(Guide())) << reported[0];
        EXPECT_TRUE(shellOpened.empty());
    }
}

} // namespace
