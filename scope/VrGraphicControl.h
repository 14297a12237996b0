#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "Colors.h"

namespace kz {

class TVrGraphicControl;
using TVrNotifyEvent = std::function<void(TVrGraphicControl* sender)>;

// Base of the family's windowless controls: a child widget (no native window
// of its own) that draws on its parent's surface.
//
// UpdateControl repaints synchronously, so that a picture requested by a
// change is on the screen when the call returns. While the control is being
// loaded (BeginLoading .. EndLoading) it paints nothing.
class TVrGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TVrGraphicControl(QWidget* parent = nullptr);
    ~TVrGraphicControl() override;

    QString Version() const { return version_; }

    // Background colour (0x00BBGGRR or a system colour). A new colour
    // invalidates the control; it shows at the next paint cycle.
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    void BeginLoading() { loading_ = true; }
    void EndLoading();
    bool Loading() const { return loading_; }

    TVrNotifyEvent OnMouseEnter, OnMouseLeave, OnFontChanged, OnTextChanged;

    // Repaint now (nothing while loading or while the control is hidden).
    virtual void UpdateControl();
    // Re-apply the current bounds; the family's controls do not size
    // themselves, so both reduce to a repaint request.
    virtual void ReapplyAutoBounds();
    virtual void ReapplyBounds();

protected:
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void DoFontChanged();
    virtual void DoTextChanged();
    // Called by EndLoading once the stored properties are applied.
    virtual void Loaded() {}

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString version_;
    TColor color_ = 0xFF00000F; // the platform's face colour until set
    bool loading_ = false;
};

} // namespace kz
