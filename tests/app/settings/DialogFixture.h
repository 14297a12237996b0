/*
 * A gtest fixture that opens the settings dialog over its own configurator, loaded from a
 * temporary program folder and installed as the global kz::Configurator for the test's length.
 * SetUp swaps in the configurator and an exception handler that records messages, and only then
 * builds the dialog, which therefore sees the test's configurator; TearDown destroys the dialog
 * before restoring both. The dialog's colour picker is scripted: each call logs the colour it
 * opened with and takes the next queued answer. Interface counters made by AddInterface list
 * themselves in the dialog, and helpers read the combo box entries and the saved file back.
 */
#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "ColorSwatch.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneTraffic.h"
#include "FormConfiguration.h"
#include "TempProgramFolder.h"

// A settings dialog over a configurator of its own in a throw-away program
// folder, with a scripted colour picker and a count of change notifications.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configurator is given a fixed 1024 by 768 screen size, so the test does not depend
        // on the machine's display.
        configurator = std::make_unique<kz::TKorvaneConfigurator>([] { return QSize(1024, 768); });
        configurator->LoadSettings(folder.ExecutablePath());
        ASSERT_FALSE(configurator->SettingsFileName.isEmpty());
        // The previous global is saved before it is replaced, so TearDown can put it back.
        previousConfigurator = kz::Configurator;
        kz::Configurator = configurator.get();
        // Every settings-change notification from this configurator raises the count, so a test
        // can tell how many saves or applies happened.
        configurator->OnSettingsChange = [this](kz::TKorvaneConfigurator*) { ++notifications; };
        previousHandler = kz::SetApplicationExceptionHandler(
            [this](const std::string& message) { reported.push_back(message); });

        dialog = std::make_unique<kz::TfrmConfiguration>();
        dialog->SetColorPicker([this](QWidget*, kz::TColor initial) -> std::optional<kz::TColor> {
            pickerStarts.push_back(initial);
            // When no answers are queued the picker returns no colour, the same result as a
            // cancelled pick.
            if (pickerAnswers.empty())
                return std::nullopt;
            const std::optional<kz::TColor> answer = pickerAnswers.front();
            pickerAnswers.pop_front();
            return answer;
        });
    }

    void TearDown() override {
        // The dialog goes first, while the global configurator and handler it may still use are
        // the test's own.
        dialog.reset();
        kz::SetApplicationExceptionHandler(previousHandler);
        kz::Configurator = previousConfigurator;
    }

    kz::TMeterSettings& Settings() { return configurator->Settings; }

    template <class T> T* Find(const char* name) {
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        // A missing widget fails the test without stopping it, and the name appears in the failure
        // message.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }
    QComboBox* List(const char* name) { return Find<QComboBox>(name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    kz::TColorSwatch* Swatch(const char* name) { return Find<kz::TColorSwatch>(name); }

    // A click on the box itself: a stretched check box ignores clicks on its
    // empty right part.
    static void Click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Chooses an entry with the keyboard, as a user would.
    static void Choose(QComboBox* list, int row) {
        // Home moves to the first entry, and each Down moves one entry further, so row 0 means
        // Home alone.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }

    QByteArray FileBytes() const { return TempProgramFolder::ReadAll(folder.ConfigFile()); }
    static QByteArray Encoded(const kz::TMeterSettings& s) {
        const kz::SettingsBytes b = kz::EncodeSettings(s);
        // The encoded settings are copied into a QByteArray so they can be compared directly with
        // FileBytes.
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
    }

    // A counter for a hand-made interface row; its creation lists it in the
    // dialog, as the network monitor's hook does.
    kz::TKorvaneTraffic* AddInterface(std::uint32_t index, const char* description) {
        kz::MIB_IFROW row;
        // The zeroed row leaves a terminating zero after a description that is shorter than
        // bDescr.
        std::memset(&row, 0, sizeof row);
        row.dwIndex = index;
        const std::size_t length = std::strlen(description);
        std::memcpy(row.bDescr, description, length);
        // The length counts that terminator; "Tunnel" (6 characters) gives 7.
        row.dwDescrLen = static_cast<std::uint32_t>(length + 1);
        counters.push_back(std::make_unique<kz::TKorvaneTraffic>(
            row, [this](kz::TKorvaneTraffic* t) { dialog->AddInterfaceEntry(t); }));
        return counters.back().get();
    }

    QStringList InterfaceEntries() {
        QStringList entries;
        QComboBox* list = List("cbxConfigNetInterface");
        // The entries come in list order, and row 0 is always "All Interfaces".
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        return entries;
    }

    TempProgramFolder folder;
    std::unique_ptr<kz::TKorvaneConfigurator> configurator;
    kz::TKorvaneConfigurator* previousConfigurator = nullptr;
    kz::ExceptionHandler previousHandler;
    std::vector<std::unique_ptr<kz::TKorvaneTraffic>> counters;
    std::unique_ptr<kz::TfrmConfiguration> dialog;
    int notifications = 0;
    std::vector<std::string> reported;
    std::vector<kz::TColor> pickerStarts;
    std::deque<std::optional<kz::TColor>> pickerAnswers;
};
