// screen_tour: photographs every screen of the client in its main states, so that a change that
// must not alter what the user sees can be checked pixel for pixel.
//
//   screen_tour OUTDIR [--port PORT]
//       Runs the whole application in this process on the offscreen platform, in a 1280x720
//       window, against a fake hub on 127.0.0.1:PORT that serves the same office on every run
//       (28731 unless given: below the ports that the system hands out, so that no test takes
//       it). The tour finds the hub through TARNEL_HUB_CANDIDATES, types the invite codes and
//       passwords, and clicks its way through every screen: the splash, the connect screen,
//       the first password, sign-in, the files with their tabs, folder, search and empty
//       states, uploads, the file sheets and dialogs, notifications, the PDF tools, the
//       pull-to-refresh and swipe gestures half way, and a kept session that the hub no longer
//       takes, then signing out. What the client keeps goes to a keyring of the tour's own
//       (tests/support/test_keyring.h), so gnome-keyring must be installed. It writes one PNG per
//       screen and state into OUTDIR, which must not hold PNG files yet, named in the order taken
//       ("10-dashboard-my-files.png"). The hub's address shows on the connect screen: compare
//       only runs made with the same port. A step that does not come to pass ends the run with
//       1 and says what was awaited; a photograph that missed what it expected is kept as
//       NAME.unexpected.png.
//
//   screen_tour --compare DIR_A DIR_B
//       Compares the PNG files of the same name pixel for pixel; prints for each the number of
//       pixels that differ and the rectangle that holds them, then the files that only one
//       folder has. Exits with 1 on any difference, else 0.
//
// Typical use: take the photographs before a change, take them again after it, compare:
//   build/dev/tools/screen_tour/screen_tour /tmp/screens-before
//   ...change, build...
//   build/dev/tools/screen_tour/screen_tour /tmp/screens-after
//   build/dev/tools/screen_tour/screen_tour --compare /tmp/screens-before /tmp/screens-after
//
// The photographs do not depend on the machine's load: animations run on a clock of the tour's
// own (AnimationClock), moved only when the tour lets the screen settle before a click or a
// photograph, and the tour waits for what the hub and the screens do, never for a time. It is
// a developer's tool, not one of the tests: ctest does not run it.

#include "animation_clock.h"
#include "image_compare.h"
#include "screen_driver.h"
#include "screen_tour.h"
#include "support/keyring_test_main.h"
#include "support/recording_url_opener.h"
#include "support/scripted_file_dialogs.h"
#include "tour_hub.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <exception>
#include <memory>

namespace {

constexpr quint16 kDefaultPort = 28731;

// The local files that the tour uploads and hands to the PDF tools. Only their names show.
bool writeSamples(const QDir& dir) {
    const char* const names[] = {"Site Survey.pdf", "Budget Draft.xlsx", "Annual Report.pdf",
                                 "Appendix A.pdf", "Floor Plan.pdf"};
    for (const char* name : names) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray("%PDF-1.4\n% screen tour sample\n").repeated(64)) < 0)
            return false;
    }
    return true;
}

int usage() {
    QTextStream(stderr) << "usage: screen_tour OUTDIR [--port PORT]\n"
                           "       screen_tour --compare DIR_A DIR_B\n";
    return 2;
}

int compare(const QStringList& arguments) {
    if (arguments.size() != 4)
        return usage();
    const QDir first(arguments.at(2)), second(arguments.at(3));
    for (const QDir& dir : {first, second})
        if (!dir.exists()) {
            QTextStream(stderr) << "screen_tour: no folder " << dir.path() << '\n';
            return 2;
        }
    QTextStream out(stdout);
    return compareFolders(first, second, out) == 0 ? 0 : 1;
}

int tour(const QStringList& arguments) {
    quint16 port = kDefaultPort;
    if (arguments.size() == 4 && arguments.at(2) == QLatin1String("--port")) {
        bool ok = false;
        port = arguments.at(3).toUShort(&ok);
        if (!ok || port == 0)
            return usage();
    } else if (arguments.size() != 2) {
        return usage();
    }
    QTextStream err(stderr);
    const QDir out(arguments.at(1));
    if (!QDir().mkpath(out.path()) ||
        !out.entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty()) {
        err << "screen_tour: " << out.path() << " cannot be made or already holds PNG files\n";
        return 2;
    }

    // Made before the first animation, so that every animation runs on the tour's clock.
    AnimationClock clock;
    // A steady cursor: a blinking one would be on in one photograph and off in the next.
    QApplication::setCursorFlashTime(0);

    TourHub hub;
    if (!hub.listen(port)) {
        err << "screen_tour: port " << port << " on 127.0.0.1 is taken; give another with --port\n";
        return 1;
    }
    // The shell's search for the hub probes exactly this address, and nothing else.
    qputenv("TARNEL_HUB_CANDIDATES", hub.baseUrl().toUtf8());

    QTemporaryDir samples;
    if (!samples.isValid() || !writeSamples(QDir(samples.path()))) {
        err << "screen_tour: cannot write the sample files\n";
        return 1;
    }
    auto dialogs = std::make_unique<ScriptedFileDialogs>();
    ScriptedFileDialogs& picks = *dialogs;
    FileDialogs::setInstance(std::move(dialogs));

    // Files that the tour opens are handed to a stand-in: no application starts.
    const auto opened = std::make_shared<RecordingOpener::Log>();
    UrlOpener::setInstance(std::make_unique<RecordingOpener>(opened));

    ScreenDriver driver(clock, out);
    try {
        ScreenTour(driver, hub, picks, QDir(samples.path()), opened).run();
    } catch (const std::exception& error) {
        err << "screen_tour: " << error.what() << '\n';
        return 1;
    }
    QTextStream(stdout) << driver.photographs().size() << " photographs in " << out.path() << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The same pixels on every machine and every run: no display, no scaling from outside.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_QPA_PLATFORMTHEME"})
        qunsetenv(variable);
    if (argc >= 2 && QByteArray(argv[1]) == "--compare") {
        QApplication app(argc, argv);
        return compare(QApplication::arguments());
    }
    // The client keeps what it keeps in a keyring of the tour's own, empty on every run, and never
    // in the machine's own.
    return runWithTestKeyring(argc, argv,
                              [](TestKeyring&) { return tour(QApplication::arguments()); });
}
