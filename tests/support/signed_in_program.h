#pragma once

// Where the end-to-end tests start from: the program on the fixture's X server and bus, a member
// signed in through its connect and sign-in screens, and the dashboard showing. The hub is one
// that the test runs (the fake hub) or a development hub of the sign-in's own.

#include "support/accessible_program.h"
#include "support/demo_members.h"

#include <QProcessEnvironment>
#include <QString>
#include <memory>

class HubProcess;

struct SignInPlan {
    // Someone who has a password already.
    Member member = kAna;
    // The hub that the program's search is pointed at. Empty: a development hub with a fresh data
    // folder, so with the seeded demo office, started for the sign-in.
    QString hubUrl;
    // Where the program starts, which is where its file dialogs open; empty: the test's own.
    QString workingDirectory;
    // What the program runs with; empty: the test's own environment.
    QProcessEnvironment environment;
    // Whether "Keep me signed in" is ticked before signing in.
    bool keepSignedIn = false;
    // Development settings in the program's environment.
    ProgramRun::Settings settings;
};

// What the test drives once signed in. The program ends before the development hub does.
struct SignedInProgram {
    // The development hub started for the sign-in, with its data folder; null when the plan named
    // a hub. Shared rather than unique, as its deleter comes with it: a test that does not use it
    // and a build without the development hub need not know the type.
    std::shared_ptr<HubProcess> hub;
    std::unique_ptr<ProgramRun> run;
    AccessibilityTree tree;
    // Empty once the dashboard shows, else what went wrong.
    QString failure;
};

// Starts what `plan` asks for and signs in: waits for the search to find the hub, enters the
// member's invite code, then the password on the sign-in screen (ticking the box that keeps the
// member signed in when the plan says so), and waits for the sign-in screen to go and the
// dashboard to come. The code and the password are kept secret.
[[nodiscard]] SignedInProgram signedInProgram(const X11Display& display, const PrivateBus& bus,
                                              const SignInPlan& plan = {});
