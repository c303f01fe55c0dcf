// bench_report: gathers the rows that the benchmark programs printed ("row " and a JSON object,
// one a line, among their other output) and prints them as one table; with --json FILE it also
// writes them as a JSON array, so that two runs can be compared.
//
//   bench_report ROWS_FILE [--json FILE]

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>

namespace {

// MiB/s is shown whole; other units get two decimals below 10 and one from 10 up, so 9.5 ms prints
// as "9.50 ms" and 12.34 ms as "12.3 ms".
QString figure(double value, const QString& unit) {
    const int decimals = unit == QStringLiteral("MiB/s") ? 0 : value < 10 ? 2 : 1;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit);
}

// Needs a width for each cell. A cell longer than its width is not cut, and the padding after the
// last one is trimmed off before printing.
void printLine(const QStringList& cells, const QList<int>& widths) {
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i)
        line += cells[i].leftJustified(widths[i]) + QStringLiteral("  ");
    std::printf("%s\n", line.trimmed().toUtf8().constData());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The count includes the program's own name: 2 is ROWS_FILE alone, 4 adds --json and its file,
    // accepted only in that order.
    if (arguments.size() != 2 &&
        !(arguments.size() == 4 && arguments[2] == QStringLiteral("--json"))) {
        std::fprintf(stderr, "Usage: bench_report ROWS_FILE [--json FILE]\n");
        return 2;
    }
    QFile input(arguments[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    // A "row " line that does not parse still becomes a row, an empty object, so it shows up in
    // the table as "over" instead of vanishing.
    QJsonArray rows;
    for (const QByteArray& line : input.readAll().split('\n'))
        if (line.startsWith("row "))
            rows.append(QJsonDocument::fromJson(line.mid(4)).object());

    const QStringList header{
        QStringLiteral("measure"), QStringLiteral("program"), QStringLiteral("baseline (same run)"),
        QStringLiteral("ratio"),   QStringLiteral("aim"),     QStringLiteral("result")};
    QList<QStringList> table{header};
    bool allOk = true;
    for (const QJsonValue& value : std::as_const(rows)) {
        const QJsonObject row = value.toObject();
        const QString unit = row[QStringLiteral("unit")].toString();
        // A missing "ok" reads as false, and one such row is enough to change the exit status at
        // the end.
        const bool ok = row[QStringLiteral("ok")].toBool();
        allOk = allOk && ok;
        table.append({row[QStringLiteral("measure")].toString(),
                      figure(row[QStringLiteral("program")].toDouble(), unit),
                      figure(row[QStringLiteral("baseline")].toDouble(), unit),
                      QStringLiteral("%1×").arg(row[QStringLiteral("ratio")].toDouble(), 0, 'f', 2),
                      row[QStringLiteral("aim")].toString(),
                      ok ? QStringLiteral("ok") : QStringLiteral("over")});
    }
    // The header is a row of the table too, so no column gets narrower than its title. Widths are
    // counted in QString characters, not UTF-8 bytes: "×" is one character but two bytes, and
    // counting bytes would push the columns out of line.
    QList<int> widths(header.size(), 0);
    for (const QStringList& cells : std::as_const(table))
        for (qsizetype i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], int(cells[i].size()));
    for (const QStringList& cells : std::as_const(table))
        printLine(cells, widths);
    std::printf("\n");
    // Notes are too long for a column, so they follow the table, each under its measure's name.
    for (const QJsonValue& value : std::as_const(rows))
        std::printf("%s: %s\n", qPrintable(value[QStringLiteral("measure")].toString()),
                    qPrintable(value[QStringLiteral("note")].toString()));

    // Writes the rows as they were parsed, before the exit status is chosen, so a run that misses
    // an aim still leaves its file for comparison.
    if (arguments.size() == 4) {
        QFile output(arguments[3]);
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            output.write(QJsonDocument(rows).toJson()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments[3]));
            return 1;
        }
    }
    // 3 means that a row missed its aim, which a calling script can tell from 1 for a file error
    // and 2 for wrong usage.
    return allOk ? 0 : 3;
}
