/*
 * Builds the meter's actions and the right-click menu that lists them. Each action gets its
 * picture from ActionPicture by index, is owned by this object and is added to the window. popMain
 * shows them in creation order, with a separator before Get Update, About and Exit; acUpdate stays
 * in the menu but is hidden.
 */
#include "MeterActions.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "MeterPictures.h"

namespace kz {

TMeterActions::TMeterActions(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("acmMain"));
    acHide = MakeAction(window, "acHide", QStringLiteral("Hide"), 6);
    acConfiguration = MakeAction(window, "acConfiguration", QStringLiteral("Configuration"), 1);
    acConfiguration->setShortcut(QKeySequence(Qt::Key_F3));
    acHistory = MakeAction(window, "acHistory", QStringLiteral("Traffic History"), 7);
    acPrograms = MakeAction(window, "acPrograms", QStringLiteral("Network Use by Program"), 7);
    acHelp = MakeAction(window, "acHelp", QStringLiteral("Help"), 3);
    acHelp->setShortcut(QKeySequence(Qt::Key_F1));
    // Picture 5 is the globe; the action is hidden at once, so neither the menu nor its
    // shortcut-free entry shows until something sets it visible.
    acUpdate = MakeAction(window, "acUpdate", QStringLiteral("Get Update"), 5);
    acUpdate->setVisible(false);
    acAbout = MakeAction(window, "acAbout", QStringLiteral("About"), 4);
    acExit = MakeAction(window, "acExit", QStringLiteral("Exit "), 0);
    acExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    popMain = new QMenu(window);
    popMain->setObjectName(QStringLiteral("popMain"));
    popMain->addAction(acHide);
    popMain->addAction(acConfiguration);
    popMain->addAction(acHistory);
    popMain->addAction(acPrograms);
    popMain->addAction(acHelp);
    popMain->addSeparator()->setObjectName(QStringLiteral("N1"));
    popMain->addAction(acUpdate);
    popMain->addAction(acAbout);
    popMain->addAction(acExit);
}

QAction* TMeterActions::MakeAction(QWidget* window, const char* name, const QString& caption,
                                   int picture) {
    // Parented to this object, which is parented to the window, so the actions are deleted with
    // it; QWidget::addAction below only lists the action and does not take ownership.
    auto* action = new QAction(QIcon(ActionPicture(picture)), caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcutVisibleInContextMenu(true);
    action->setIconVisibleInMenu(true);
    window->addAction(action);
    return action;
}

} // namespace kz
