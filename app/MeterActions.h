#pragma once

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace kz {

// The meter's commands and its right-click menu: the actions with their
// captions, pictures and shortcuts, and popMain listing them. The actions are
// added to the window, so their shortcuts work while it is active; the window
// connects their triggered signals to its own handlers.
class TMeterActions : public QObject {
    Q_OBJECT
public:
    explicit TMeterActions(QWidget* window);

    QAction* acHide = nullptr;
    QAction* acConfiguration = nullptr;
    QAction* acHistory = nullptr;
    QAction* acPrograms = nullptr; // "Network Use by Program"
    QAction* acHelp = nullptr;
    QAction* acUpdate = nullptr; // "Get Update": kept in the menu, never visible
    QAction* acAbout = nullptr;
    QAction* acExit = nullptr;
    QMenu* popMain = nullptr;

private:
    QAction* MakeAction(QWidget* window, const char* name, const QString& caption, int picture);
};

} // namespace kz
