#pragma once

#include <cstdint>

#include <QMenu>

class QActionGroup;

namespace kz {

class TKorvaneNetMonitor;
class TKorvaneTraffic;

// The menu's "Interface" submenu: "All Interfaces", then every interface the
// monitor has a counter for, in the order the monitor first saw them (the
// settings dialog's order), each with its IPv4 address when it has one. The
// watched one is checked. The entries are made afresh each time the submenu
// opens, so they always show the interfaces and addresses of that moment.
class TInterfaceMenu : public QMenu {
    Q_OBJECT
public:
    explicit TInterfaceMenu(QWidget* parent);

    // Lists the monitor's interfaces (none without a monitor) and checks
    // the entry of watched: -1 for "All Interfaces"; an index without a
    // counter checks nothing.
    void Rebuild(const TKorvaneNetMonitor* monitor, std::int32_t watched);

    // An interface's entry: its description, as the settings dialog lists
    // it, and its IPv4 address in dotted form, "eth0 (192.168.1.20)".
    static QString EntryText(const TKorvaneTraffic& traffic);

signals:
    // The user chose an entry: -1 for "All Interfaces", else its index.
    void InterfaceChosen(std::int32_t index);

private:
    QAction* AddEntry(const QString& text, std::int32_t index, std::int32_t watched);

    QActionGroup* group = nullptr;
};

} // namespace kz
