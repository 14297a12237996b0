#pragma once

#include <QObject>
#include <QString>

namespace kz {

// Non-visual base of the scope family (the scope's timer derives from it).
class TVrComponent : public QObject {
    Q_OBJECT
public:
    explicit TVrComponent(QObject* owner = nullptr);
    ~TVrComponent() override;

    // The family's version text, "1.3".
    QString Version() const { return version_; }

private:
    QString version_;
};

} // namespace kz
