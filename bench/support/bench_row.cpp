/*
 * Turns benchmark figures into one-line records on standard output and reduces the rounds of a run
 * to single numbers. The ratio, throughput and memory helpers each settle the ratio, the text of
 * the aim and the verdict, then pass a filled BenchRow to printRow, which does the writing.
 * Sorting is done on copies, so a caller's rounds keep their order.
 */
#include "bench_row.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

void printRow(const BenchRow& row) {
    const QJsonObject object{
        {QStringLiteral("measure"), row.measure},
        {QStringLiteral("program"), row.program},
        {QStringLiteral("baseline"), row.baseline},
        {QStringLiteral("unit"), row.unit},
        {QStringLiteral("ratio"), row.ratio},
        {QStringLiteral("aim"), row.aim},
        {QStringLiteral("ok"), row.ok},
        {QStringLiteral("note"), row.note},
    };
    // Compact JSON escapes line breaks inside strings, so a row stays on one line; an infinite or
    // NaN ratio, as from a zero baseline, comes out as null.
    std::printf("row %s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

void printRatioRow(const QString& measure, double program, double baseline, const QString& unit,
                   double maxRatio, const QString& note) {
    // The verdict multiplies instead of dividing, so it needs no finite ratio. With maxRatio 1.15
    // and baseline 200, 225 passes and 235 fails.
    printRow({.measure = measure,
              .program = program,
              .baseline = baseline,
              .unit = unit,
              .ratio = program / baseline,
              .aim = QStringLiteral("≤ %1×").arg(maxRatio),
              .ok = program <= maxRatio * baseline,
              .note = note});
}

void printThroughputRow(const QString& measure, const std::vector<double>& programMiBs,
                        const std::vector<double>& curlMiBs, const QString& note) {
    const double program = median(programMiBs);
    const double baseline = median(curlMiBs);
    printRow({.measure = measure,
              .program = program,
              .baseline = baseline,
              .unit = QStringLiteral("MiB/s"),
              .ratio = program / baseline,
              .aim = QStringLiteral("≥ 0.8× curl"),
              .ok = program >= 0.8 * baseline,
              .note = note});
}

void printMemoryRow(const QString& measure, double peakMiB, double idleMiB, double aimMiB,
                    const QString& note) {
    // The verdict rests on the rise, not the ratio: idle 100, peak 140 and aim 50 pass, since 40
    // <= 50.
    printRow({.measure = measure,
              .program = peakMiB,
              .baseline = idleMiB,
              .unit = QStringLiteral("MiB"),
              .ratio = peakMiB / idleMiB,
              .aim = QStringLiteral("≤ idle + %1 MiB").arg(aimMiB),
              .ok = peakMiB - idleMiB <= aimMiB,
              .note = note});
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 before truncating rounds to the nearest index: ten values at p = 0.95 give 9.05,
    // so index 9.
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

double maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int benchRounds(int standard) {
    // Unset or non-numeric text reads as 0 and so falls back to `standard`.
    const int asked = qEnvironmentVariableIntValue("BENCH_ROUNDS");
    return asked > 0 ? asked : standard;
}
