/*
 * Brings the program to the dashboard in three stages: a hub, the program pointed at it, then the
 * sign-in through the accessibility tree. Each stage needs the one before, and the first to fail
 * puts its reason in the failure text and ends the work. The result is returned even then, holding
 * whatever was started so far.
 */
#include "support/signed_in_program.h"

#ifdef TARNEL_WITH_HUB_PROCESS
#include "support/hub_process.h"

#include <QTemporaryDir>
#endif

namespace {

#ifdef TARNEL_WITH_HUB_PROCESS
// A development hub with the data folder that outlives it.
struct OwnHub {
    // Declared before the process, which is built from its path. Members are destroyed in reverse,
    // so the process goes first and the folder after it.
    QTemporaryDir data;
    HubProcess process{data.path()};
};
#endif

// From the connect screen to the dashboard, for a member who has a password. Empty once there,
// else what went wrong.
QString signIn(AccessibilityTree& tree, const QString& hubUrl, const Member& member,
               bool keepSignedIn) {
    EndToEndTest::keepSecret(member.inviteCode);
    EndToEndTest::keepSecret(member.password);
    // The splash hands over after 3.5 s; the search then finds the hub at once.
    if (!tree.waitFor("Hub found at " + hubUrl))
        return QStringLiteral("the hub was not found");
    const auto code = tree.find(QStringLiteral("Invite Code"));
    const auto connect = tree.find(QStringLiteral("Connect"));
    if (!code || !connect || !tree.setText(*code, member.inviteCode) || !tree.press(*connect))
        return QStringLiteral("the invite code could not be entered");
    // The password field shows that the next screen has come, so its button can then be looked up
    // without waiting.
    const auto field = tree.waitFor(QStringLiteral("Password"));
    const auto signIn = tree.find(QStringLiteral("Sign In"));
    if (!field || !signIn || !tree.setText(*field, member.password))
        return QStringLiteral("the sign-in screen did not come or take the password");
    if (keepSignedIn) {
        const auto keep = tree.find(QStringLiteral("Keep me signed in"));
        // The press alone does not prove the tick: the box gets up to 5 seconds to report itself
        // checked before the form is sent.
        if (!keep || !tree.press(*keep) || !pollTree([&] { return tree.isChecked(*keep); }, 5000))
            return QStringLiteral("\"Keep me signed in\" could not be ticked");
    }
    if (!tree.press(*signIn))
        return QStringLiteral("the sign-in button did not take the press");
    if (!tree.waitGone(QStringLiteral("Sign In"), 15000))
        return QStringLiteral("the sign-in screen stayed");
    if (!tree.waitFor(QStringLiteral("My files")))
        return QStringLiteral("the dashboard did not come");
    return {};
}

} // namespace

SignedInProgram signedInProgram(const X11Display& display, const PrivateBus& bus,
                                const SignInPlan& plan) {
    SignedInProgram signedIn{.tree = AccessibilityTree(bus.connection())};
    QString hubUrl = plan.hubUrl;
    if (hubUrl.isEmpty()) {
#ifdef TARNEL_WITH_HUB_PROCESS
        const auto own = std::make_shared<OwnHub>();
        // The pointer leads to the process but shares ownership of the whole OwnHub, so the data
        // folder lives as long as any copy of it.
        signedIn.hub = std::shared_ptr<HubProcess>(own, &own->process);
        if (!signedIn.hub->start()) {
            signedIn.failure = QStringLiteral("the development hub did not start: ") +
                               QString::fromUtf8(signedIn.hub->output());
            return signedIn;
        }
        hubUrl = signedIn.hub->baseUrl();
#else
        signedIn.failure = QStringLiteral("this build has no development hub");
        return signedIn;
#endif
    }
    signedIn.run = std::make_unique<ProgramRun>(display, bus, hubUrl, plan.workingDirectory,
                                                plan.environment, plan.settings);
    if (!signedIn.run->started()) {
        signedIn.failure = QStringLiteral("the program did not start");
        return signedIn;
    }
    // An empty text from signIn() means success and leaves the failure empty.
    signedIn.failure = signIn(signedIn.tree, hubUrl, plan.member, plan.keepSignedIn);
    return signedIn;
}
