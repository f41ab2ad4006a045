// Not a test: the billing page's chart path for six meters of 366 daily points. Prints p50/p95
// of the answer decoded into stored data, of the chart model plus one 1280x400 paint, and of
// hit-testing a mouse move. Run by hand: build/benchmarks/bench_billing
#include "screens/billing/billing_usage.h"
#include "screens/billing/usage_chart_model.h"
#include "toolkit/line_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kMeters = 6;
constexpr int kDays = 366;

struct Stats
{
    double p50;
    double p95;
};

// Times each of the runs calls in milliseconds, sorts the results, and picks both percentiles by
// index.
Stats measure(int runs, const std::function<void()> &run)
{
    QList<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // With 50 runs, p50 is element 25 and p95 is element 47; with 1000 runs they are 500 and 950.
    // The min keeps the p95 index in range for very small counts; one run gives index 0 for both.
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100))};
}

void print(const char *what, Stats stats, double budget)
{
    // OVER is printed whenever p95 reaches or exceeds the budget in milliseconds.
    std::printf("%-36s p50 %8.3f ms  p95 %8.3f ms  (budget %.0f ms) %s\n", what, stats.p50,
                stats.p95, budget, stats.p95 < budget ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDateTime first(QDate(2025, 12, 16), QTime(0, 0));
    // Six JSON arrays of 366 daily points from a fixed date, each with a random value below 5000,
    // encoded compactly as the answer decode receives.
    QJsonArray lists;
    for (int m = 0; m < kMeters; ++m) {
        QJsonArray points;
        for (int d = 0; d < kDays; ++d)
            points.append(QJsonObject{
                {"start_time", first.addDays(d).toSecsSinceEpoch()},
                {"aggregated_value", qint64(QRandomGenerator::global()->bounded(5000))}});
        lists.append(points);
    }
    const QByteArray answer = QJsonDocument(lists).toJson(QJsonDocument::Compact);
    const QDateTime now = QDateTime::currentDateTime();

    QList<QList<DailyPoint>> stored;
    print("answer to stored data",
          measure(50, [&] { stored = BillingUsage::decode(answer, kMeters, now); }), 10);

    toolkit::LineChart chart;
    chart.resize(1280, 400);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Each run rebuilds the model, points and layout and repaints the same image, so the measured
    // time includes that setup.
    auto modelAndPaint = [&](const QList<DailyPoint> &daily) {
        const UsageChartModel model(daily);
        QList<toolkit::ChartPoint> points;
        for (int k = 0; k < model.count(); ++k)
            points.append({model.bottomLabel(k, locale), double(model.points().at(k).value)});
        toolkit::LineChart::Layout layout;
        layout.yMax = model.yMax();
        // Both interval lambdas capture the model by value because the model is local to this call
        // while the layout is kept by the chart.
        layout.yInterval = [model](double h) { return model.horizontalGridInterval(h); };
        layout.xInterval = [model](double w) { return model.verticalGridInterval(w); };
        layout.labelStep = model.bottomLabelStep();
        layout.dots = model.showsDots();
        // As the page draws it.
        layout.border = QColor(0x37, 0x43, 0x4D, 51);
        layout.lineWidth = 3;
        chart.setLineColor(QColor(0xFF5D737E));
        chart.setLayout(std::move(layout));
        chart.setPoints(points);
        image.fill(Qt::white);
        chart.render(&image);
    };
    print("model plus one 1280x400 paint", measure(50, [&] { modelAndPaint(stored.at(2)); }), 16);
    // The densest points still stroked as a curve by the general rasteriser (about 8 px apart).
    const QList<DailyPoint> sparse = stored.at(3).mid(0, 150);
    print("the same, 150 points", measure(50, [&] { modelAndPaint(sparse); }), 16);
    // Leaves the chart holding the full 366-point series, so the hit test runs against the densest
    // case.
    modelAndPaint(stored.at(2));

    // Sums the pointAt results and feeds them into the exit code, so every result is used.
    int hit = 0;
    print("hit-testing a mouse move",
          measure(1000,
                  [&] {
                      hit += chart.pointAt(QPoint(QRandomGenerator::global()->bounded(1280), 200));
                  }),
          1);
    return hit < 0;
}
