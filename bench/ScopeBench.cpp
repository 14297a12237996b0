// Cost of the scope's picture. A full repaint of the main window's scope
// (170 x 60, two channels of 1024 samples, grid on, the scale text shown) is
// measured beside the least any repaint must do: fill the off-screen image
// and copy it to the target in one block. The repaint is measured with
// varied samples in bars, and with full-height traces (each sample at the
// top or the bottom, so that every column is a riser or a slope across the
// whole height) in each combination of styles. AddValue is measured on a
// hidden scope, where its repaint request returns at once. The meter's
// per-tick scale decision (two samples pushed, the largest visible sample,
// the range) is measured at histories of 1024 and 65536 samples: its cost
// must not grow with the history.
//
//   scope_bench --benchmark_min_time=0.5
#include <algorithm>
#include <utility>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "VrScope.h"

namespace {

using namespace kz;

enum class Samples { Varied, FullHeight };

// The main window's scope with both histories full.
void SetUpMainWindowScope(TVrScope& scope, Samples samples = Samples::Varied,
                          TGraphStyle downStyle = gsBar, TGraphStyle upStyle = gsBar,
                          int history = 1024) {
    scope.resize(170, 60);
    scope.SetAnimateGrid(false);
    scope.SetGridSize(4);
    scope.SetGridLineWidth(0);
    scope.SetGridColor(0x1F1F1F);
    scope.SetBaseOffset(0);
    scope.SetBaseColor(clActiveCaption);
    scope.SetBufferSize(history);
    scope.SetMaxValue(1048576);
    scope.SetScaleText(QStringLiteral("1 MB/s"));
    for (const auto& [color, style] : {std::pair{clRed, downStyle}, {clLime, upStyle}}) {
        TVrChannel* channel = scope.Channels().Add();
        channel->SetColor(color);
        channel->SetStyle(style);
    }
    unsigned seed = 12345;
    for (int i = 0; i < history; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (samples == Samples::FullHeight) {
            scope.AddValue(0, i % 2 == 0 ? 1048576 : 0);
            scope.AddValue(1, i % 2 == 0 ? 0 : 1048576);
        } else {
            scope.AddValue(0, static_cast<int>((seed >> 8) % 1048576));
            scope.AddValue(1, static_cast<int>((seed >> 4) % 262144));
        }
    }
}

void RepaintLoop(benchmark::State& state, TVrScope& scope) {
    QImage screen(170, 60, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter canvas(&screen);
        scope.PaintTo(canvas);
        benchmark::ClobberMemory();
    }
}

void BM_ScopeFullRepaint(benchmark::State& state) {
    TVrScope scope;
    SetUpMainWindowScope(scope);
    RepaintLoop(state, scope);
}
BENCHMARK(BM_ScopeFullRepaint);

// Arguments: the download's and the upload's style (0 line, 1 bar, 2 area).
void BM_ScopeFullHeightRepaint(benchmark::State& state) {
    TVrScope scope;
    SetUpMainWindowScope(scope, Samples::FullHeight, static_cast<TGraphStyle>(state.range(0)),
                         static_cast<TGraphStyle>(state.range(1)));
    RepaintLoop(state, scope);
}
BENCHMARK(BM_ScopeFullHeightRepaint)->ArgNames({"down", "up"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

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

// The meter's per-tick scale decision on a hidden scope (no repaint): both
// samples pushed, the largest sample in the picture, the range. Argument:
// the history's length, the scope's BufferSize.
void BM_ScaleDecision(benchmark::State& state) {
    const int history = static_cast<int>(state.range(0));
    TVrScope scope;
    SetUpMainWindowScope(scope, Samples::Varied, gsBar, gsBar, history);
    unsigned seed = 99;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        // Mostly falling samples, so that the queue of candidates stays long.
        scope.AddValue(0, static_cast<int>((seed >> 8) % 1048576));
        scope.AddValue(1, static_cast<int>((seed >> 4) % 262144));
        TVrScopeUpdate once(scope);
        scope.SetMaxValue(std::max(1024, scope.VisibleMaximum().value_or(0)));
    }
}
BENCHMARK(BM_ScaleDecision)->Arg(1024)->Arg(65536);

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
