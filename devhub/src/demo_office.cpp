/*
 * Fills a store with a small made-up office and tells how its members can sign in. kMembers feeds
 * both jobs: seed() turns its entries into users and then adds folders, files, shares, a lock and
 * notifications, keeping the returned ids for the later steps that refer to them. signInTable()
 * walks the same entries, but asks the store for the present state of each password. seed() does
 * not look for data that is already there, so its caller decides when it may run.
 */
#include "demo_office.h"

#include "sample_documents.h"

#include <QDateTime>
#include <array>
#include <optional>

namespace demo_office {
namespace {

// The strings are read with fromLatin1, so entries should stay within ASCII: an accented letter in
// a UTF-8 source would come out as two characters.
struct Member {
    const char* username;
    const char* displayName;
    const char* role;
    bool approved;
    const char* inviteCode;
    const char* officeId;
    const char* password; // nullptr: chooses one at first sign-in
};

// The order matters, as seed() unpacks the ids by position into admin, ana, ben, chen and dana. An
// added entry without a name there does not compile, but two swapped entries do, and their files
// then go to the wrong members. The entries cover three cases: approved with a password, approved
// without one, and not yet approved.
constexpr std::array kMembers{
    Member{"admin", "Office Admin", "admin", true, "VELTO-ADMIN1", "OFC-100001", "admin-demo"},
    Member{"ana", "Ana Lima", "user", true, "VELTO-ANA234", "OFC-100002", "ana-demo"},
    Member{"ben", "Ben Okafor", "user", true, "VELTO-BEN567", "OFC-100003", "ben-demo"},
    Member{"chen", "Chen Wei", "user", true, "VELTO-CHEN89", "OFC-100004", nullptr},
    Member{"dana", "Dana Novak", "user", false, "VELTO-DANA42", "OFC-100005", nullptr},
};

// Counts back from the present moment in UTC, so the demo data looks recent whenever it is seeded.
// At 12:00 UTC, ago(30) gives 11:30 as ISO text ending in Z.
QString ago(qint64 minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-minutes * 60).toString(Qt::ISODate);
}

// Both are in minutes, the unit that ago() takes: kDay is 1440, so 3 * kDay is 4320 minutes, or
// 259200 seconds.
constexpr qint64 kHour = 60;
constexpr qint64 kDay = 24 * kHour;

} // namespace

void seed(HubStore& store) {
    std::array<std::int64_t, kMembers.size()> ids{};
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Member& m = kMembers[i];
        // ids[i] belongs to kMembers[i], which the unpacking below relies on. A null password is
        // passed as nullopt and not as an empty string, so that "none yet" stays distinct from a
        // password.
        ids[i] = store.addUser(
            {QString::fromLatin1(m.username), QString::fromLatin1(m.displayName),
             QString::fromLatin1(m.role), m.approved, QString::fromLatin1(m.inviteCode),
             QString::fromLatin1(m.officeId),
             m.password ? std::optional<QString>(QString::fromLatin1(m.password)) : std::nullopt});
    }
    const auto [admin, ana, ben, chen, dana] = ids;
    (void)dana; // waiting for approval: no files yet

    // Ana: nested folders and one file of each kind.
    const auto projects = store.addFolder(ana, std::nullopt, QStringLiteral("Projects"));
    // A folder needs its parent's id, so the chain is built from the outside in: Projects, then
    // 2024, then Q1. nullopt puts a folder or file at the top level.
    const auto year = store.addFolder(ana, projects, QStringLiteral("2024"));
    const auto quarter = store.addFolder(ana, year, QStringLiteral("Q1"));
    const auto invoices = store.addFolder(ana, std::nullopt, QStringLiteral("Invoices"));
    const auto photos = store.addFolder(ana, std::nullopt, QStringLiteral("Photos"));

    store.addFile(ana, std::nullopt, QStringLiteral("Quarterly Report.pdf"),
                  sample_documents::pdf(QStringLiteral("Quarterly Report"),
                                        {{QStringLiteral("Revenue rose by 12% over the quarter."),
                                          QStringLiteral("Costs stayed within the budget.")},
                                         {QStringLiteral("Outlook: steady growth next quarter.")}}),
                  ago(3 * kDay));
    store.addFile(ana, photos, QStringLiteral("Office Photo.png"), sample_documents::png(160, 100),
                  ago(2 * kDay));
    store.addFile(ana, std::nullopt, QStringLiteral("Notes.txt"),
                  QByteArrayLiteral("Call the printer technician on Monday.\n"
                                    "Order toner for the second floor.\n"),
                  ago(5 * kHour));
    store.addFile(ana, projects, QStringLiteral("Project Plan.docx"),
                  sample_documents::docx({QStringLiteral("Project plan"),
                                          QStringLiteral("1. Gather requirements."),
                                          QStringLiteral("2. Build, test and ship.")}),
                  ago(6 * kDay));
    // The heading cells are text, while the amounts are passed as numbers.
    store.addFile(ana, year, QStringLiteral("Budget 2024.xlsx"),
                  sample_documents::xlsx({{QStringLiteral("Item"), QStringLiteral("Amount")},
                                          {QStringLiteral("Rent"), 1200},
                                          {QStringLiteral("Supplies"), 340},
                                          {QStringLiteral("Travel"), 560}}),
                  ago(8 * kDay));
    store.addFile(ana, quarter, QStringLiteral("Q1 Summary.pdf"),
                  sample_documents::pdf(QStringLiteral("Q1 Summary"),
                                        {{QStringLiteral("All milestones of the quarter met.")}}),
                  ago(9 * kDay));
    store.addFile(ana, invoices, QStringLiteral("Invoice 0042.pdf"),
                  sample_documents::pdf(QStringLiteral("Invoice 0042"),
                                        {{QStringLiteral("Office chairs, 4 pieces: 480.00"),
                                          QStringLiteral("Due within 30 days.")}}),
                  ago(12 * kDay));
    // Shared with Ben for editing, and Ben is editing it now: locked for Ana.
    const auto contract = store.addFile(
        ana, std::nullopt, QStringLiteral("Contract Draft.docx"),
        sample_documents::docx({QStringLiteral("Service contract (draft)"),
                                QStringLiteral("The parties agree to the following terms.")}),
        ago(1 * kDay));
    // The share comes before the lock, so that the member who holds the lock is an editor by then.
    // Both use the id that addFile returned.
    store.addShare(contract, ben, QStringLiteral("edit"));
    store.lockFile(contract, ben);

    // Ben: a file shared with Ana to view, and one that he sent her.
    const auto drawings = store.addFolder(ben, std::nullopt, QStringLiteral("Drawings"));
    const auto floorPlan = store.addFile(
        ben, drawings, QStringLiteral("Floor Plan.pdf"),
        sample_documents::pdf(QStringLiteral("Floor Plan"),
                              {{QStringLiteral("Ground floor: reception, meeting room.")},
                               {QStringLiteral("First floor: open office, kitchen.")}}),
        ago(4 * kDay));
    store.addShare(floorPlan, ana, QStringLiteral("view"));
    // Sending is shown as two files with the same bytes, one per owner, and not as a share. The
    // sender's is two hours old, the received one 30 minutes.
    const QByteArray schedule =
        sample_documents::xlsx({{QStringLiteral("Day"), QStringLiteral("On duty")},
                                {QStringLiteral("Monday"), QStringLiteral("Ana")},
                                {QStringLiteral("Tuesday"), QStringLiteral("Ben")},
                                {QStringLiteral("Wednesday"), QStringLiteral("Chen")}});
    store.addFile(ben, std::nullopt, QStringLiteral("Schedule.xlsx"), schedule, ago(2 * kHour));
    const auto received =
        store.addFile(ana, std::nullopt, QStringLiteral("Schedule.xlsx"), schedule, ago(30));

    // The administrator: a policy shared with everyone.
    const auto policies =
        store.addFile(admin, std::nullopt, QStringLiteral("Office Policies.pdf"),
                      sample_documents::pdf(QStringLiteral("Office Policies"),
                                            {{QStringLiteral("Lock the door when you leave last."),
                                              QStringLiteral("Keep the kitchen tidy.")}}),
                      ago(10 * kDay));
    // The owner needs no share of her own file, and dana is left out because she is not approved
    // yet.
    for (const auto member : {ana, ben, chen})
        store.addShare(policies, member, QStringLiteral("view"));

    store.addFile(chen, std::nullopt, QStringLiteral("Welcome.txt"),
                  QByteArrayLiteral("Welcome to the office, Chen!\n"), ago(1 * kDay));

    // Notifications, newest last.
    const QString shareType = QStringLiteral("file_shared");
    // The first notices are the same for each approved member but the administrator. Within the
    // loop the older one goes in first, 14 days and then 10 days back, which keeps each member's
    // list in order.
    for (const auto member : {ana, ben, chen}) {
        store.addNotification(member, QStringLiteral("info"),
                              QStringLiteral("Welcome to the office hub"),
                              QStringLiteral("Your files, shares and PDF tools are here."),
                              std::nullopt, true, ago(14 * kDay));
        // Carries the id of the shared file, where the welcome above has none, and has the same
        // age as that file. The flag is false for chen alone.
        store.addNotification(
            member, shareType,
            QStringLiteral("Office Admin shared \"Office Policies.pdf\" with you"),
            QStringLiteral("You can view it"), policies, member != chen, ago(10 * kDay));
    }
    // The texts of these notices are fixed, not derived from the records: "view and edit" has to
    // match the "edit" share made above, and the names those in kMembers and the file. Whoever
    // changes one must change the other.
    store.addNotification(
        ben, shareType, QStringLiteral("Ana Lima shared \"Contract Draft.docx\" with you"),
        QStringLiteral("You can view and edit it"), contract, false, ago(1 * kDay));
    store.addNotification(ana, shareType,
                          QStringLiteral("Ben Okafor shared \"Floor Plan.pdf\" with you"),
                          QStringLiteral("You can view it"), floorPlan, false, ago(4 * kHour));
    // Refers to `received`, the recipient's own copy, and not to the sender's file, and is as old
    // as that copy.
    store.addNotification(ana, QStringLiteral("file_received"),
                          QStringLiteral("Ben Okafor sent you \"Schedule.xlsx\""),
                          QStringLiteral("It is in your files"), received, false, ago(30));
}

QString signInTable(HubStore& store) {
    const QHash<QString, HubStore::PasswordState> states = store.passwordStates();
    QString table;
    for (const Member& m : kMembers) {
        // Entries are matched by username, so a store that holds just some of these members gets a
        // table of those, in the order of kMembers.
        const auto found = states.constFind(QString::fromLatin1(m.username));
        if (found == states.constEnd())
            continue; // an office that was not seeded here
        const HubStore::PasswordState state = *found;
        QString password;
        // Approval is tested first: the member who waits for it has no seeded password either and
        // would otherwise be told to choose one. The password itself is printed in the Seeded
        // state alone, since kMembers holds the text that is valid then; one that the user has set
        // gets just a remark.
        if (!m.approved)
            password = QStringLiteral("(waiting for approval)");
        else if (state == HubStore::PasswordState::Seeded)
            password = QStringLiteral("password %1").arg(QString::fromLatin1(m.password));
        else if (state == HubStore::PasswordState::None)
            password = QStringLiteral("(no password yet: chooses one at first sign-in)");
        else
            password = QStringLiteral("(password set by the user)");
        // Each arg() call fills the lowest numbers still open, so the calls must follow the order
        // of the columns. A negative width pads on the right: "Office Admin" fills its 12 places
        // exactly, and "user" gets one blank to match "admin".
        table += QStringLiteral("  %1  %2  %3  %4  %5\n")
                     .arg(QString::fromLatin1(m.inviteCode), QString::fromLatin1(m.officeId))
                     .arg(QString::fromLatin1(m.displayName), -12)
                     .arg(QString::fromLatin1(m.role), -5)
                     .arg(password);
    }
    // With no member found the result stays empty, so a caller does not get a heading without
    // rows.
    if (table.isEmpty())
        return table;
    return QStringLiteral("Demo office: sign in with an invite code\n") + table;
}

} // namespace demo_office
