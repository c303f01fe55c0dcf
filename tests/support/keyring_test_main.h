#pragma once

#include "support/test_keyring.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <memory>

// Runs `run(keyring)` in a QApplication with, for the whole run, a TestKeyring on a private bus
// that this process uses: its session bus and its home are the keyring's. Without the keyring it
// returns 1 and says why.
template <class Run> int runWithTestKeyring(int argc, char** argv, Run run) {
    // Both outlive the application. GLib ends a process whose session bus goes away while its
    // event loop still runs, and the store's calls go through GLib.
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<TestKeyring> keyring;
    int result = 1;
    {
        QApplication app(argc, argv);
        bus = std::make_unique<PrivateBus>();
        keyring = std::make_unique<TestKeyring>(*bus);
        if (!keyring->isRunning()) {
            std::fprintf(stderr,
                         "the tests' keyring did not start (scripts/deps.sh installs "
                         "gnome-keyring): %s\n",
                         keyring->output().constData());
            return 1;
        }
        keyring->useInThisProcess();
        result = run(*keyring);
    }
    keyring.reset();
    bus.reset();
    return result;
}

// The main() of a widget test whose client keeps sessions in a TestKeyring, which `Test` is made
// with.
template <class Test> int keyringTestMain(int argc, char** argv) {
    return runWithTestKeyring(argc, argv, [&](TestKeyring& keyring) {
        Test test(keyring);
        return QTest::qExec(&test, argc, argv);
    });
}
