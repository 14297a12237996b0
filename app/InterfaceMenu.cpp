#include "InterfaceMenu.h"

#include <QActionGroup>

#include "EngineKorvaneNetMonitor.h"

namespace kz {

TInterfaceMenu::TInterfaceMenu(QWidget* parent) : QMenu(QStringLiteral("Interface"), parent) {
    setObjectName(QStringLiteral("popInterface"));
    menuAction()->setObjectName(QStringLiteral("acInterface"));
    group = new QActionGroup(this);
    group->setExclusive(true);
}

QString TInterfaceMenu::EntryText(const TKorvaneTraffic& traffic) {
    // An ampersand in a name is a character, not a mnemonic.
    QString text = QString(traffic.Description).replace(QLatin1Char('&'), QLatin1String("&&"));
    // The address is kept padded to 15 characters, one column per octet.
    const QString address = QString(traffic.IPAddress).remove(QLatin1Char(' '));
    if (!address.isEmpty())
        text += QStringLiteral(" (%1)").arg(address);
    return text;
}

void TInterfaceMenu::Rebuild(const TKorvaneNetMonitor* monitor, std::int32_t watched) {
    for (QAction* action : group->actions())
        delete action; // also leaves the group and the menu
    AddEntry(QStringLiteral("All Interfaces"), -1, watched);
    if (!monitor)
        return;
    for (const auto& traffic : monitor->Traffics())
        AddEntry(EntryText(*traffic), static_cast<std::int32_t>(traffic->Index), watched);
}

QAction* TInterfaceMenu::AddEntry(const QString& text, std::int32_t index, std::int32_t watched) {
    QAction* action = addAction(text);
    action->setCheckable(true);
    action->setChecked(index == watched);
    action->setData(index);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, index] { emit InterfaceChosen(index); });
    return action;
}

} // namespace kz
