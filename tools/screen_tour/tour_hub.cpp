/*
 * Plays the hub for the tour from two fixed JSON records, one for each member, parsed when the
 * object is built. The constructor registers the routes through serve(), which wraps each handler
 * so that a held method and path gets its reply marked as waiting until release(). Handlers that
 * depend on who is asking call office(), which matches the bearer token that login gave out. No
 * handler writes to the records, so an action leaves the lists as they were; only the dates of
 * notifications are worked out afresh at each listing.
 */
#include "tour_hub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <stdexcept>

namespace {

const QString listNotifications = QStringLiteral("/api/notifications");
// Both the search route and lastSearch() go by this path; if they differed, lastSearch() would
// find nothing.
const QString searchPath = QStringLiteral("/api/files/search");

// Runs in the constructor's initializer list, so a slip in the office data stops the hub from
// being built instead of showing up later as empty screens.
QJsonObject parse(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::logic_error("the tour's office data is not a JSON object");
    return document.object();
}

FakeHub::Reply answer(int status, const QJsonObject& body) {
    return FakeHub::Reply::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FakeHub::Reply error(int status, const QString& text) {
    return answer(status, {{QStringLiteral("error"), text}});
}

// A body that is not a JSON object gives an empty object. The fields read from it are then empty
// strings, which match no invite code, password or Office ID.
QJsonObject bodyOf(const FakeHub::Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Relative times ("2h ago") read the same on every run when each notification is as old as its
// `ageSeconds` at the moment it is listed; the buckets are wide enough for a whole run.
QJsonArray datedNow(const QJsonArray& notifications) {
    // Taken once, so that the ages within one list are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray dated;
    for (const QJsonValue& value : notifications) {
        QJsonObject notification = value.toObject();
        if (notification.contains(QStringLiteral("ageSeconds"))) {
            // take() also removes the field, so the client sees only `created_at`. An age of 9000
            // seconds is two and a half hours, the middle of the hour between 2 and 3, so half an
            // hour can pass before the whole hours change.
            const qint64 age = notification.take(QStringLiteral("ageSeconds")).toInteger();
            // The Z in the format is written as plain text and converts nothing, which is why
            // `now` has to be in UTC.
            notification.insert(QStringLiteral("created_at"),
                                now.addSecs(-age).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
        }
        // An entry without `ageSeconds` keeps its own `created_at`, as the one from February 2024
        // does.
        dated.append(notification);
    }
    return dated;
}

// Ana's office: her files, the files shared with her, her folders, her notifications, and the
// members she can share with.
const QByteArray anaOffice = R"json({
  "displayName": "Ana Ruiz",
  "token": "tour-token-ana",
  "pdfEngine": true,
  "files": [
    {"id": 101, "filename": "Q3 Budget Review.xlsx", "file_size": 248832},
    {"id": 102, "filename": "Office Lease 2024.pdf", "file_size": 1843200, "is_locked": 1},
    {"id": 103, "filename": "Team Photo.jpg", "file_size": 3456789},
    {"id": 104, "filename": "Meeting Notes.docx", "file_size": 45120},
    {"id": 105, "filename": "Client Presentation.pptx", "file_size": 5242880},
    {"id": 106, "filename": "readme.txt", "file_size": 512}
  ],
  "shared": [
    {"id": 201, "filename": "Supplier Contracts.pdf", "file_size": 912384,
     "owner_name": "Ben Okafor", "permission_type": "view"},
    {"id": 202, "filename": "Holiday Rota.xlsx", "file_size": 18944,
     "owner_name": "Chloé Martin", "permission_type": "edit"}
  ],
  "folders": [
    {"id": 10, "name": "Contracts", "file_count": 3,
     "children": [{"id": 11, "name": "2024", "file_count": 0, "children": []}]},
    {"id": 20, "name": "Invoices", "file_count": 5, "children": []},
    {"id": 30, "name": "Photos", "file_count": 0, "children": []}
  ],
  "folderFiles": {
    "10": [
      {"id": 301, "filename": "Cleaning Contract.pdf", "file_size": 204800},
      {"id": 302, "filename": "Contract Draft.docx", "file_size": 61440},
      {"id": 303, "filename": "Signed Terms.png", "file_size": 734003}
    ]
  },
  "breadcrumbs": {
    "10": [{"id": 10, "name": "Contracts"}]
  },
  "notifications": [
    {"id": 1, "type": "file_received", "title": "Ben Okafor sent you a file",
     "body": "Supplier Contracts.pdf", "is_read": 0, "ageSeconds": 9000},
    {"id": 2, "type": "file_shared", "title": "Chloé Martin shared a file with you",
     "body": "Holiday Rota.xlsx (you can edit it)", "is_read": 0, "ageSeconds": 19800},
    {"id": 3, "type": "system", "title": "Welcome to the office hub",
     "body": "Your files, the files shared with you and the PDF tools are all in one place. Drag files onto the window to upload them.",
     "is_read": 1, "ageSeconds": 129600},
    {"id": 4, "type": "file_received", "title": "Office Manager sent you a file",
     "body": "Fire Safety Plan.pdf", "is_read": 1, "created_at": "2024-02-14T09:30:00Z"}
  ],
  "users": [
    {"id": 1, "display_name": "Office Manager", "username": "admin", "role": "admin", "is_approved": 1},
    {"id": 2, "display_name": "Ben Okafor", "username": "ben", "role": "user", "is_approved": 1},
    {"id": 3, "display_name": "Chloé Martin", "username": "chloe", "role": "user", "is_approved": 1},
    {"id": 4, "display_name": "Dmitri Ivanov", "username": "dmitri", "role": "user", "is_approved": 1},
    {"id": 5, "display_name": "New Starter", "username": "newstarter", "role": "user", "is_approved": 0}
  ]
})json";

// Ben's office is empty, and the hub's PDF engine is off while he is signed in.
const QByteArray benOffice = R"json({
  "displayName": "Ben Okafor",
  "token": "tour-token-ben",
  "pdfEngine": false,
  "files": [], "shared": [], "folders": [], "folderFiles": {}, "breadcrumbs": {},
  "notifications": [], "users": []
})json";

// The text of a search, as the client typed it.
QString searchText(const FakeHub::Request& request) {
    // Blanks travel as "+", which a URL query does not read as one.
    QByteArray query = request.query;
    // This has to come before the percent decoding. "a+b" becomes "a%20b" and reads as "a b",
    // while a plus sign that was typed arrives as "%2B", is untouched here and decodes to "+".
    query.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(query))
        .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

// The form in which hold() stores a route and serve() looks it up, for example "GET /api/health".
// The path has no query, so a hold covers every query on that path.
QString key(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

} // namespace

// The records are parsed before any route is set up, because serveLists() reads the folder ids
// from Ana's. The handlers keep `this`, so the object has to stay in place while m_hub can call
// them.
TourHub::TourHub()
    : m_ana(parse(anaOffice))
    , m_ben(parse(benOffice)) {
    // `m_initialized` is read at each request, so setInitialized() counts from the next health
    // check on.
    serve("GET", QStringLiteral("/api/health"), [this](const FakeHub::Request&) {
        return answer(200, {{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("hubInitialized"), m_initialized}});
    });
    // An unknown code is a normal answer with `valid` false, not an error status. `isFirstTime`
    // depends only on whose code it is, so Ana's stays true even after she has set a password.
    serve("POST", QStringLiteral("/api/auth/lookup-invite"), [this](const FakeHub::Request& r) {
        const QString code = bodyOf(r).value(QStringLiteral("inviteCode")).toString();
        const QJsonObject* member = code == anaCode ? &m_ana : code == benCode ? &m_ben : nullptr;
        if (!member)
            return answer(200, {{QStringLiteral("valid"), false}});
        return answer(200, {{QStringLiteral("valid"), true},
                            {QStringLiteral("displayName"), member->value("displayName")},
                            {QStringLiteral("isFirstTime"), member == &m_ana}});
    });
    // The password sent is not stored. Login compares with the fixed `anaPassword`, so that is the
    // one to type here if it is to work later.
    serve("POST", QStringLiteral("/api/auth/set-password"), [](const FakeHub::Request&) {
        return answer(200, {{"success", true}});
    });
    serve("POST", QStringLiteral("/api/auth/login"), [this](const FakeHub::Request& r) {
        const QJsonObject body = bodyOf(r);
        const QString code = body.value(QStringLiteral("inviteCode")).toString();
        const QString password = body.value(QStringLiteral("password")).toString();
        // Code and password must belong to the same member: Ana's code with Ben's password gives
        // null and so a 401.
        const QJsonObject* member = code == anaCode && password == anaPassword   ? &m_ana
                                    : code == benCode && password == benPassword ? &m_ben
                                                                                 : nullptr;
        if (!member)
            return error(401, QStringLiteral("Invalid credentials"));
        return answer(200, {{QStringLiteral("token"), member->value("token")}});
    });
    serveLists();
    serveActions();
}

// The routes are already in place from the constructor, so the first request to arrive finds them.
bool TourHub::listen(quint16 port) {
    return m_hub.listen(port);
}

// The set of held routes is looked up at each request, not at registration, so hold() works on
// routes that were set up long before. The handler runs first, which means that a held answer has
// the content of the moment the request came, not of its release. Held replaces the mode that the
// handler chose.
void TourHub::serve(const QByteArray& method, const QString& path, Handler handler) {
    m_hub.route(method, path, [this, method, path, handler](const FakeHub::Request& request) {
        FakeHub::Reply reply = handler(request);
        if (m_held.contains(key(method, path)))
            reply.mode = FakeHub::Reply::Mode::Held;
        return reply;
    });
}

void TourHub::hold(const QByteArray& method, const QString& path) {
    m_held.insert(key(method, path));
}

// Ends every hold at once. The set is emptied first, so that a request handled from then on is no
// longer marked as held; after the waiting answers have gone, nothing would send that one.
void TourHub::release() {
    m_held.clear();
    m_hub.release();
}

// Counts over the whole record of requests, so a new one shows as a number higher than one taken
// earlier. The path is compared without its query.
int TourHub::received(const QByteArray& method, const QString& path) const {
    int count = 0;
    for (const FakeHub::Request& request : m_hub.requests())
        count += request.method == method && request.path == path ? 1 : 0;
    return count;
}

// Each search overwrites the one before, which leaves the last in the record. The result is empty
// when there was no search, and also when the last one had no text.
QString TourHub::lastSearch() const {
    QString text;
    for (const FakeHub::Request& request : m_hub.requests())
        if (request.path == searchPath)
            text = searchText(request);
    return text;
}

// With `m_tokensAccepted` false, both members count as signed out, whatever token they send. The
// pointer leads into this object's own records. What null means is up to the caller: the plain
// lists answer 401, while folders, search, notifications and the PDF status answer 200 with empty
// or false values.
const QJsonObject* TourHub::office(const FakeHub::Request& request) const {
    if (!m_tokensAccepted)
        return nullptr;
    const QByteArray bearer = request.header("Authorization");
    for (const QJsonObject* member : {&m_ana, &m_ben})
        if (bearer == "Bearer " + member->value(QStringLiteral("token")).toString().toLatin1())
            return member;
    return nullptr;
}

void TourHub::serveLists() {
    // A list of the member's records under `key`, answered as `answerKey`.
    const auto list = [this](const QByteArray& method, const QString& path, const char* key,
                             const char* answerKey) {
        // The two names are captured as bare pointers, which holds because the calls below pass
        // string literals. A `key` taken from a temporary string would dangle by the time a
        // request comes.
        serve(method, path, [this, key, answerKey](const FakeHub::Request& r) {
            const QJsonObject* member = office(r);
            if (!member)
                return error(401, QStringLiteral("Sign in first"));
            return answer(200, {{QString::fromLatin1(answerKey), member->value(key)}});
        });
    };
    list("GET", QStringLiteral("/api/files/my"), "files", "files");
    list("GET", QStringLiteral("/api/files/shared-with-me"), "shared", "files");
    list("GET", QStringLiteral("/api/folders/tree"), "folders", "folders");
    list("GET", QStringLiteral("/api/admin/users"), "users", "users");

    // What the member's `key` holds for one folder, answered as `answerKey`.
    const auto ofFolder = [this](const QString& path, const QString& id, const char* key,
                                 const char* answerKey) {
        // Each folder id gets a route of its own, such as "/api/folders/10/contents". The records
        // come from whoever is asking, so Ben gets an empty array for a folder of Ana's.
        serve("GET", path.arg(id), [this, id, key, answerKey](const FakeHub::Request& r) {
            const QJsonObject* member = office(r);
            const QJsonValue records =
                member ? member->value(key).toObject().value(id) : QJsonValue();
            return answer(200, {{QString::fromLatin1(answerKey), records.toArray()}});
        });
    };
    // Only ids under `folderFiles` get routes, which at present means folder 10. A folder added
    // there also needs an entry in `breadcrumbs`, or its trail comes back empty.
    for (const QString& id : m_ana.value(QStringLiteral("folderFiles")).toObject().keys()) {
        ofFolder(QStringLiteral("/api/folders/%1/contents"), id, "folderFiles", "files");
        ofFolder(QStringLiteral("/api/folders/breadcrumb/%1"), id, "breadcrumbs", "breadcrumb");
    }

    serve("GET", searchPath, [this](const FakeHub::Request& r) {
        const QJsonObject* member = office(r);
        QJsonArray results;
        const QString text = searchText(r);
        // Every file name contains the empty string, so without this check a blank search would
        // list all files.
        if (member && !text.isEmpty()) {
            // Results keep this order: own files, shared files, then those in folders. For Ana,
            // "contract" finds nothing among her own files, then 201 among the shared ones, then
            // 301 and 302 in folder 10.
            QJsonArray all = member->value("files").toArray();
            for (const QJsonValue& file : member->value("shared").toArray())
                all.append(file);
            const QJsonObject folders = member->value("folderFiles").toObject();
            for (const QString& id : folders.keys())
                for (const QJsonValue& file : folders.value(id).toArray())
                    all.append(file);
            for (const QJsonValue& file : std::as_const(all))
                if (file.toObject()
                        .value("filename")
                        .toString()
                        .contains(text, Qt::CaseInsensitive))
                    results.append(file);
        }
        return answer(200, {{QStringLiteral("results"), results}});
    });

    serve("GET", listNotifications, [this](const FakeHub::Request& r) {
        const QJsonObject* member = office(r);
        const QJsonArray notifications =
            member ? datedNow(member->value("notifications").toArray()) : QJsonArray();
        qint64 unread = 0;
        // Counted from the very list being sent, so the two cannot disagree. Ana has two unread,
        // ids 1 and 2; an entry without `is_read` would count as unread too.
        for (const QJsonValue& notification : notifications)
            unread += notification.toObject().value("is_read").toInt() == 0 ? 1 : 0;
        return answer(200, {{QStringLiteral("notifications"), notifications},
                            {QStringLiteral("unreadCount"), unread}});
    });

    serve("GET", QStringLiteral("/api/pdf/status"), [this](const FakeHub::Request& r) {
        const QJsonObject* member = office(r);
        return answer(200, {{QStringLiteral("ghostscriptAvailable"),
                             member && member->value("pdfEngine").toBool()}});
    });
}

// None of these handlers calls office(), so they answer the same whoever asks, signed in or not.
void TourHub::serveActions() {
    // Files open with their size in zeros; Team Photo.jpg stops half way, so that the progress
    // of its download shows.
    serve("GET", QStringLiteral("/api/files/101/download"), [](const FakeHub::Request&) {
        // The length repeats the `file_size` of file 101 in Ana's record, and 103 below does
        // likewise; change them together, or the download no longer matches the size listed.
        return FakeHub::Reply{.status = 200, .body = QByteArray(248832, '\0')};
    });
    serve("GET", QStringLiteral("/api/files/103/download"), [](const FakeHub::Request&) {
        return FakeHub::Reply{.status = 200,
                              .body = QByteArray(3456789, '\0'),
                              .mode = FakeHub::Reply::Mode::Stall,
                              .cutOffAfter = 3456789 / 2};
    });
    // What the tour does on the hub ends in a refusal, so that no list changes under it.
    serve("POST", QStringLiteral("/api/files/send-by-office-id"), [](const FakeHub::Request& r) {
        // Only the Office ID decides. This is the one POST here that can succeed, and even then no
        // record changes.
        const QString officeId = bodyOf(r).value(QStringLiteral("targetOfficeId")).toString();
        if (officeId != dmitriOfficeId)
            return error(404, QStringLiteral("No member has the Office ID %1").arg(officeId));
        return answer(200, {{QStringLiteral("success"), true},
                            {QStringLiteral("targetUser"),
                             QJsonObject{{QStringLiteral("displayName"), "Dmitri Ivanov"},
                                         {QStringLiteral("officeId"), officeId}}}});
    });
    // Refuses any name, whether or not Ana's tree has such a folder, and quotes it back.
    serve("POST", QStringLiteral("/api/folders"), [](const FakeHub::Request& r) {
        return error(409, QStringLiteral("A folder named \"%1\" already exists")
                              .arg(bodyOf(r).value(QStringLiteral("name")).toString()));
    });
    serve("POST", QStringLiteral("/api/auth/change-password"), [](const FakeHub::Request&) {
        return error(400, QStringLiteral("Current password is incorrect"));
    });
    serve("POST", QStringLiteral("/api/files/upload"), [](const FakeHub::Request&) {
        return error(507, QStringLiteral("The hub's disk is full"));
    });
    // The text is fixed and does not look at the files sent, so it fits only a merge that includes
    // an Appendix A.pdf.
    serve("POST", QStringLiteral("/api/pdf/merge"), [](const FakeHub::Request&) {
        return error(500, QStringLiteral("Ghostscript could not read Appendix A.pdf"));
    });
}
