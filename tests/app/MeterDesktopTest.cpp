// The meter among other windows, offscreen: dialogs that belong to it, a
// minimised meter that counts as hidden, dragging a captionless meter by its
// body, and the position saved after a move.
#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "FormAbout.h"
#include "FormConfiguration.h"
#include "FormMain.h"
#include "MeterActions.h"
#include "MeterFixture.h"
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
    EXPECT_FALSE(w->PositionSaveTimer().isActive());
    w->move(123, 45);
    w->move(124, 46); // one move in two steps
    EXPECT_TRUE(w->PositionSaveTimer().isActive());
    EXPECT_EQ(w->PositionSaveTimer().interval(), TfrmMain::PositionSaveDelayMs);
    EXPECT_TRUE(w->PositionSaveTimer().isSingleShot());
    EXPECT_EQ(saves, savesBefore) << "nothing is written while the window moves";

    w->SaveMovedPosition(); // the timer's end
    EXPECT_EQ(saves, savesBefore + 1);
    EXPECT_EQ(SavedPosition(), QPoint(124, 46));
    w->SaveMovedPosition(); // no new move: no new save
    EXPECT_EQ(saves, savesBefore + 1);
    w->FormDestroy();
}

} // namespace
