// The meter among other windows, offscreen: dialogs that belong to it, a
// minimised meter that counts as hidden, dragging a captionless meter by its
// body, and the position saved after a move.
#include <functional>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "FormAbout.h"
#include "FormConfiguration.h"
#include "FormMain.h"
#include "HistoryWindow.h"
#include "MeterActions.h"
#include "MeterFixture.h"
#include "PositionKeeper.h"
#include "ProgramsWindow.h"
#include "TempProgramFolder.h"
#include "VrScope.h"
#include "WindowDrag.h"

using namespace kz;

namespace {

class MeterDesktop : public MeterFixture {
protected:
    void SetUp() override {
        MeterFixture::SetUp();
        Configurator->Writer = [this](QIODevice& device, const char* data, qint64 size) {
            ++saves;
            return device.write(data, size);
        };
    }
    std::unique_ptr<TfrmMain> MakeWindow(bool caption) {
        Configurator->Settings.ShowWindowCaption = caption;
        auto window = std::make_unique<TfrmMain>();
        window->RequestTermination = [] {};
        return window;
    }
    QPoint SavedPosition() const {
        TKorvaneConfigurator again([] { return QSize(1280, 800); });
        again.LoadSettings(folder.ExecutablePath());
        return {again.Settings.WindowLeft, again.Settings.WindowTop};
    }

    int saves = 0;
};

TEST_F(MeterDesktop, DialogsBelongToTheMeterSoTheyStayAboveIt) {
    auto w = MakeWindow(true);
    w->acConfigurationExecute();
    w->acAboutExecute();
    auto* configuration = w->findChild<TfrmConfiguration*>();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(configuration->parentWidget(), w.get());
    EXPECT_TRUE(configuration->isWindow());
    EXPECT_EQ(w->AboutDialog()->parentWidget(), w.get());
    EXPECT_TRUE(w->AboutDialog()->isWindow());
    // Stacked by the window system, not inside the meter's small frame.
    EXPECT_EQ(configuration->size(), QSize(608, 413));
    EXPECT_EQ(configuration->windowHandle()->transientParent(), w->windowHandle());
    w->FormDestroy();
}

// The settings dialog, the history window and the About box open whole on
// the meter's
// screen, clear of the meter, wherever the meter stands on it; a dialog left
// in a good place opens there again.
TEST_F(MeterDesktop, DialogsOpenInsideTheWorkAreaClearOfTheMeter) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint corners[] = {
        area.bottomRight() - QPoint(300, 80), // the default corner
        area.topLeft() + QPoint(10, 10),
        area.center() - QPoint(145, 33), // the middle: it cannot stay clear there
        QPoint(area.left() + 250, area.bottom() - 70),
    };
    for (const QPoint& at : corners) {
        auto w = MakeWindow(false);
        w->move(at);
        w->show();
        const QRect meter = w->frameGeometry();
        const bool room = !meter.intersects(area.adjusted(150, 150, -150, -150));
        w->acConfigurationExecute();
        auto* configuration = w->findChild<TfrmConfiguration*>();
        ASSERT_NE(configuration, nullptr);
        w->acHistoryExecute();
        w->acProgramsExecute();
        w->acAboutExecute();
        for (QWidget* window :
             {static_cast<QWidget*>(configuration), static_cast<QWidget*>(w->HistoryWindow()),
              static_cast<QWidget*>(w->ProgramsWindow()),
              static_cast<QWidget*>(w->AboutDialog())}) {
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(area.contains(frame))
                << window->objectName().toStdString() << " at " << at.x() << "," << at.y();
            if (room) {
                EXPECT_FALSE(frame.intersects(meter))
                    << window->objectName().toStdString() << " at " << at.x() << "," << at.y();
            }
        }
        // Moved by the user to a good place, it opens there again.
        configuration->hide();
        const QPoint left = area.topLeft() + QPoint(5, 5);
        configuration->move(left);
        if (!configuration->frameGeometry().intersects(meter)) {
            w->acConfigurationExecute();
            EXPECT_EQ(configuration->pos(), left);
        }
        w->FormDestroy();
    }
}

TEST_F(MeterDesktop, MinimisedCountsAsHiddenAndComesBackNormal) {
    auto w = MakeWindow(true);
    w->show();
    ASSERT_TRUE(w->IsShown());
    w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(w->Actions()->acHide->text(), QStringLiteral("UnHide"));

    // The menu's entry (like the tray click) brings it back rather than
    // hiding it once more.
    w->acHideExecute();
    EXPECT_TRUE(w->IsShown());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Actions()->acHide->text(), QStringLiteral("Hide"));

    w->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    w->ShowAndActivate(); // what a second start asks for
    EXPECT_TRUE(w->IsShown());
    w->FormDestroy();
}

// Each of the meter's windows, minimised and asked for again from the menu,
// comes back shown and not minimised.
TEST_F(MeterDesktop, MinimisedWindowsOfTheMeterComeBackFromTheMenu) {
    auto w = MakeWindow(true);
    w->show();
    TfrmConfiguration dialog(w.get());
    w->StartMetering(&dialog);
    const struct {
        const char* what;
        void (TfrmMain::*open)();
        std::function<QWidget*()> window;
    } cases[] = {
        {"configuration", &TfrmMain::acConfigurationExecute, [&] { return &dialog; }},
        {"history", &TfrmMain::acHistoryExecute,
         [&] { return reinterpret_cast<QWidget*>(w->HistoryWindow()); }},
        {"programs", &TfrmMain::acProgramsExecute,
         [&] { return reinterpret_cast<QWidget*>(w->ProgramsWindow()); }},
        {"about", &TfrmMain::acAboutExecute,
         [&] { return reinterpret_cast<QWidget*>(w->AboutDialog()); }},
    };
    for (const auto& c : cases) {
        ((*w).*c.open)();
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr) << c.what;
        window->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isMinimized()) << c.what;
        ((*w).*c.open)();
        EXPECT_FALSE(window->isMinimized()) << c.what;
        EXPECT_TRUE(window->isVisible()) << c.what;
    }
    w->FormDestroy();
}

// Once the end has begun, neither a move nor the session manager writes the
// position; only the last save does, with the window's final place. A
// hidden window's moves start no save either.
TEST_F(MeterDesktop, PositionKeeperWritesOnlyTheLastSaveOnceStopped) {
    QWidget window;
    TPositionKeeper keeper(window);
    std::vector<QString> told;
    keeper.ReportProblem = [&](const QString& text) { told.push_back(text); };
    window.move(30, 40);
    keeper.Moved();
    EXPECT_FALSE(keeper.Timer().isActive()) << "hidden";
    window.show();
    window.move(50, 60);
    keeper.Moved();
    EXPECT_TRUE(keeper.Timer().isActive());
    const int savesBefore = saves;
    keeper.Stop();
    EXPECT_FALSE(keeper.Timer().isActive());
    window.move(70, 80);
    keeper.Moved();
    EXPECT_FALSE(keeper.Timer().isActive());
    keeper.SaveMoved();
    keeper.SaveForSession();
    EXPECT_EQ(saves, savesBefore);
    EXPECT_TRUE(keeper.SaveAtEnd().isEmpty());
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(SavedPosition(), QPoint(70, 80));
    EXPECT_TRUE(told.empty());
}

TEST_F(MeterDesktop, CaptionlessMeterIsDraggedByItsBody) {
    auto w = MakeWindow(false);
    w->move(100, 100);
    w->show();
    EXPECT_TRUE(w->Drag()->Enabled());
    QWidget* body = w->vrScope;
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(body, QPoint(50, 30));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(w->pos(), QPoint(140, 120));

    // With the caption back the body no longer drags.
    Configurator->Settings.ShowWindowCaption = 1;
    Configurator->NotifySettingsChanged();
    EXPECT_FALSE(w->Drag()->Enabled());
    const QPoint before = w->pos();
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(body, QPoint(60, 60));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(w->pos(), before);
    w->FormDestroy();
}

// A click, however short, moves nothing and saves nothing; only a drag past
// the platform's drag distance moves the window, by the whole way the pointer
// went, and the position is saved once, after the drag has ended.
TEST_F(MeterDesktop, OnlyADragPastTheDragDistanceMovesAndIsSavedOnce) {
    const int d = QGuiApplication::styleHints()->startDragDistance();
    ASSERT_GT(d, 2);
    const struct {
        const char* what;
        std::vector<QPoint> path; // pointer steps from the press point, button down
        QPoint moved;
    } cases[] = {
        {"click without motion", {}, {0, 0}},
        {"motion to the press point", {{0, 0}}, {0, 0}},
        {"one pixel", {{1, 0}}, {0, 0}},
        {"short of the distance", {{d - 1, 0}}, {0, 0}},
        {"short of it diagonally", {{(d - 1) / 2, (d - 1) - (d - 1) / 2}}, {0, 0}},
        {"jitter around the press", {{2, -1}, {-2, 1}, {1, 1}, {0, 0}}, {0, 0}},
        {"at the distance", {{d, 0}}, {d, 0}},
        {"up and left", {{0, -d}, {-5, -d - 3}}, {-5, -d - 3}},
        {"a long drag in steps", {{3, 1}, {d, 4}, {40, 20}, {60, 30}}, {60, 30}},
    };
    auto w = MakeWindow(false);
    w->show();
    QCoreApplication::processEvents();
    QWidget* body = w->vrScope;
    const QPoint press(30, 20);
    for (const auto& c : cases) {
        w->Positions().SaveMoved(); // whatever came before is on file
        const int savesBefore = saves;
        const QPoint before = w->pos();
        QTest::mousePress(body, Qt::LeftButton, {}, press);
        // The steps are where the pointer goes on the screen; the body moves
        // under it.
        const QPoint pressed = body->mapToGlobal(press);
        QPoint last = press;
        for (const QPoint& step : c.path) {
            last = body->mapFromGlobal(pressed + step);
            QTest::mouseMove(body, last);
        }
        EXPECT_EQ(w->Drag()->Moving(), c.moved != QPoint(0, 0)) << c.what;
        QTest::mouseRelease(body, Qt::LeftButton, {}, last);
        EXPECT_FALSE(w->Drag()->Moving()) << c.what;
        EXPECT_EQ(w->pos(), before + c.moved) << c.what;
        // Once released, the pointer takes the window nowhere.
        QTest::mouseMove(body, last + QPoint(25, 25));
        EXPECT_EQ(w->pos(), before + c.moved) << c.what;
        EXPECT_EQ(saves, savesBefore) << c.what << ": nothing is written during the drag";
        w->Positions().SaveMoved(); // the save timer's end
        w->Positions().SaveMoved();
        const bool moved = c.moved != QPoint(0, 0);
        EXPECT_EQ(saves, savesBefore + (moved ? 1 : 0)) << c.what;
        EXPECT_EQ(SavedPosition(), w->pos()) << c.what;
    }
    w->FormDestroy();
}

TEST_F(MeterDesktop, RightButtonIsNotTakenByTheDrag) {
    auto w = MakeWindow(false);
    w->show();
    const QPoint before = w->pos();
    QTest::mousePress(w->vrScope, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseMove(w->vrScope, QPoint(60, 40));
    QTest::mouseRelease(w->vrScope, Qt::RightButton, {}, QPoint(60, 40));
    EXPECT_EQ(w->pos(), before);
    w->FormDestroy();
}

TEST_F(MeterDesktop, PositionIsSavedOnceAfterAMove) {
    auto w = MakeWindow(true);
    w->show();
    const int savesBefore = saves;
    EXPECT_FALSE(w->Positions().Timer().isActive());
    w->move(123, 45);
    w->move(124, 46); // one move in two steps
    EXPECT_TRUE(w->Positions().Timer().isActive());
    EXPECT_EQ(w->Positions().Timer().interval(), TPositionKeeper::SaveDelayMs);
    EXPECT_TRUE(w->Positions().Timer().isSingleShot());
    EXPECT_EQ(saves, savesBefore) << "nothing is written while the window moves";

    w->Positions().SaveMoved(); // the timer's end
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(SavedPosition(), QPoint(124, 46));
    w->Positions().SaveMoved(); // no new move: no new save
    EXPECT_EQ(saves, savesBefore + 1);
    w->FormDestroy();
}

} // namespace
