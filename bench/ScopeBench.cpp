// Cost of the scope's picture. A full repaint of the main window's scope
// (170 x 60, two channels of 1024 samples, bars, grid on) is measured beside
// the least any repaint must do: fill the off-screen image and copy it to
// the target in one block. AddValue is measured on a hidden scope, where its
// repaint request returns at once.
//
//   scope_bench --benchmark_min_time=0.5
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "VrScope.h"

namespace {

using namespace kz;

// The main window's scope with both histories full of varied samples.
void SetUpMainWindowScope(TVrScope& scope) {
    scope.resize(170, 60);
    scope.SetAnimateGrid(false);
    scope.SetGridSize(4);
    scope.SetGridLineWidth(0);
    scope.SetGridColor(0x1F1F1F);
    scope.SetBaseOffset(0);
    scope.SetBaseColor(clActiveCaption);
    scope.SetBufferSize(1024);
    scope.SetMaxValue(1048576);
    for (const TColor color : {clRed, clLime}) {
        TVrChannel* channel = scope.Channels().Add();
        channel->SetColor(color);
        channel->SetStyle(gsBar);
    }
    unsigned seed = 12345;
    for (int i = 0; i < 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        scope.AddValue(0, static_cast<int>((seed >> 8) % 1048576));
        scope.AddValue(1, static_cast<int>((seed >> 4) % 262144));
    }
}

void BM_ScopeFullRepaint(benchmark::State& state) {
    TVrScope scope;
    SetUpMainWindowScope(scope);
    QImage screen(170, 60, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter canvas(&screen);
        scope.PaintTo(canvas);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopeFullRepaint);

// The same pass with nothing drawn: open a painter on the image, fill it,
// copy it to the target.
void BM_BareFillAndCopy(benchmark::State& state) {
    QImage image(170, 60, QImage::Format_RGB32);
    QImage screen(170, 60, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter canvas(&screen);
        {
            QPainter bitmap(&image);
            bitmap.fillRect(0, 0, 170, 60, QColor(Qt::black));
        }
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
        canvas.drawImage(0, 0, image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareFillAndCopy);

// The repaint as the program does it: QWidget::repaint through Qt's
// backing store of a shown window (offscreen platform).
void BM_ScopeWidgetRepaint(benchmark::State& state) {
    TVrScope scope;
    SetUpMainWindowScope(scope);
    scope.show();
    QApplication::processEvents();
    for (auto _ : state)
        scope.UpdateControl();
    state.counters["paints"] = static_cast<double>(scope.PaintCount());
}
BENCHMARK(BM_ScopeWidgetRepaint);

void BM_AddValueWithoutRepaint(benchmark::State& state) {
    TVrScope scope; // never shown: the repaint request returns at once
    SetUpMainWindowScope(scope);
    int value = 0;
    for (auto _ : state) {
        scope.AddValue(value & 1, value);
        value = (value + 7919) & 0xFFFFF;
    }
}
BENCHMARK(BM_AddValueWithoutRepaint);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
