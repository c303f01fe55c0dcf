#pragma once

#include <QString>
#include <vector>

// One row of the benchmark table. Each benchmark program prints its rows on standard output, one
// line each ("row " and a JSON object), for bench_report to gather into the table.
struct BenchRow {
    QString measure;
    double program = 0;  // the program's figure, in `unit`
    double baseline = 0; // the baseline's figure from the same run, in `unit`
    QString unit;
    double ratio = 0; // as the aim reads it: usually program / baseline
    QString aim;
    bool ok = false;
    QString note; // how it was measured: rounds, sizes
};

void printRow(const BenchRow& row);
// A row whose aim is a program figure at most `maxRatio` times the baseline.
void printRatioRow(const QString& measure, double program, double baseline, const QString& unit,
                   double maxRatio, const QString& note);
// A row of a transfer's throughput against curl's of the same route in the same run, the
// medians of the rounds', aiming at 0.8× curl or more.
void printThroughputRow(const QString& measure, const std::vector<double>& programMiBs,
                        const std::vector<double>& curlMiBs, const QString& note);
// A row of a peak resident memory against the idle one, aiming at a rise of at most `aimMiB`.
void printMemoryRow(const QString& measure, double peakMiB, double idleMiB, double aimMiB,
                    const QString& note);

// Statistics of a benchmark's rounds.
[[nodiscard]] double median(std::vector<double> values);
// The value below which a share `p` (0 to 1) of the values lie, by the nearest rank.
[[nodiscard]] double percentile(std::vector<double> values, double p);
[[nodiscard]] double maximum(const std::vector<double>& values);

// The number of measured rounds: `standard`, unless BENCH_ROUNDS asks for another.
[[nodiscard]] int benchRounds(int standard);
