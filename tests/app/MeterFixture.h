#pragma once

// Surroundings for tests of the meter window: a temporary program folder
// whose settings store the configurator uses, and XDG_CONFIG_HOME in a
// temporary folder (the autostart entry lands there), restored afterwards.
#include <cstdint>

#include <QByteArray>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ApplicationErrors.h"
#include "EngineKorvaneConfigurator.h"
#include "EngineKorvaneTraffic.h"
#include "FormMain.h"
#include "TempProgramFolder.h"

class MeterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        kz::CreateConfigurator(folder.ExecutablePath(), [] { return QSize(1280, 800); });
    }
    void TearDown() override {
        // The configurator itself lives until the process ends.
        kz::Configurator = nullptr;
        kz::SetApplicationExceptionHandler({});
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
    }
    // One tick's sample with these deltas, shown by the window.
    static void Tick(kz::TfrmMain& w, std::uint64_t down, std::uint64_t up) {
        kz::TTrafficSample sample;
        sample.DownDelta = down;
        sample.UpDelta = up;
        w.UpdateMeter(sample);
    }

    TempProgramFolder folder;
    QTemporaryDir configHome;
    QByteArray savedConfigHome;
};
