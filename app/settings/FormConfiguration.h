#pragma once

#include <cstdint>

#include <QDialog>

#include "ColorPicker.h"
#include "DataLimit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTabWidget;

namespace kz {

class TColorSwatch;
class TKorvaneTraffic;
class TLimitsTab;

// The settings dialog: edits every field of the settings record of the
// global Configurator except the window position, and lists the interfaces
// that the network monitor has seen so far.
//
// Created hidden and only ever hidden (OK, Cancel, the close box), never
// destroyed by closing. Each time it goes from hidden to visible it refills
// its controls from the record and the limits file, and disables Apply. OK
// and Apply copy the controls back, save the file and announce the change;
// the Data Limit page's limits go to the limits file beside the record
// (only when they changed) and are announced by LimitsSaved.
class TfrmConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfiguration(QWidget* parent = nullptr);

    // Sets every control from the record of Configurator.
    void FillFromSettings();
    // Copies every control into the record of Configurator, then saves it and
    // notifies the subscriber. A failed save (EFCreateError) propagates after
    // the record in memory was written and before the notification.
    void ApplyToSettings();

    // Appends the counter's description unless a counter with the same
    // interface index is listed already. The dialog never frees counters.
    void AddInterfaceEntry(TKorvaneTraffic* traffic);
    // The counter's entry shows its description again (after a rename).
    void UpdateInterfaceEntry(TKorvaneTraffic* traffic);
    // Removes the counter's entry: the counter is about to be freed.
    void RemoveInterfaceEntry(TKorvaneTraffic* traffic);
    // The listed counter whose interface index equals index, or null; a
    // negative index matches nothing.
    TKorvaneTraffic* FindInterfaceEntry(std::int32_t index) const;

    // Replaces the colour picker that the swatches open.
    void SetColorPicker(TColorPicker picker);

    TLimitsTab* LimitsPage() const { return tshLimits; }

signals:
    // The limits file was written with these limits.
    void LimitsSaved(const QList<TDataLimit>& limits);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CreateGeneralOptions(QWidget* page);
    void CreateDisplayColor(QWidget* page);
    void CreateGraphDisplays(QWidget* page);
    void CreateNetworkInterface(QWidget* page);
    void CreateButtons();
    void ConnectHandlers();
    void SetTabOrder();

    void FormShow();
    void btnSaveClick();
    void btnApplyClick();
    void btnCancelClick();
    void OnConfigurationChange();
    void cbxConfigTransparentClick();
    void cbxConfigTransparentValueChange();
    void SetColorFromDialog(TColorSwatch* swatch);
    // ApplyToSettings with a failure shown through the application's error
    // reporting; true when the settings were saved and announced.
    bool ApplyAndReport();
    bool captionsFitted = false;
    TKorvaneTraffic* InterfaceAt(int row) const;

    QTabWidget* pctConfiguration = nullptr;
    QWidget* tshGeneral = nullptr;
    QWidget* tshGraph = nullptr;
    QWidget* tshReport = nullptr;
    TLimitsTab* tshLimits = nullptr;
    QGroupBox* gbxGeneralOption = nullptr;
    QCheckBox* cbxConfigShowWindowCaption = nullptr;
    QCheckBox* cbxConfigAlwaysOnTop = nullptr;
    QCheckBox* cbxConfigLaunchAtStartup = nullptr;
    QCheckBox* cbxConfigStartWithMinimize = nullptr;
    QCheckBox* cbxConfigShowGridLines = nullptr;
    QCheckBox* cbxConfigTransparent = nullptr;
    QCheckBox* cbxConfigShowBitsPerSecond = nullptr;
    QComboBox* cbxConfigTransparentValue = nullptr;
    QGroupBox* gbxConfigMonitorColor = nullptr;
    TColorSwatch* shpConfigGridColor = nullptr;
    TColorSwatch* shpConfigBackColor = nullptr;
    QGroupBox* gbxConfigDownGraphDisplay = nullptr;
    TColorSwatch* shpConfigDownGraphColor = nullptr;
    QComboBox* cbxConfigDownGraphType = nullptr;
    QGroupBox* gbxConfigUpGraphDisplay = nullptr;
    TColorSwatch* shpConfigUpGraphColor = nullptr;
    QComboBox* cbxConfigUpGraphType = nullptr;
    QGroupBox* gbxConfigNetworkInterface = nullptr;
    QComboBox* cbxConfigNetInterface = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;

    // Opened on the pressed swatch's colour.
    TColorPicker colorPicker;
};

} // namespace kz
