/*
 * Builds a QWidget root with two text fields and hands it to UiEngineAppRun. The exported entry
 * points share one start path and differ in whether they report on stdout, send a message first or
 * return failure. The counters and the early reply are globals of the library, so they carry over
 * from one start to the next, and the exported query functions read them from there.
 */
#include "test_app.h"

#include "ui_engine/ui_engine_app.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

namespace {

int liveRoots = 0;
int paints = 0;
// Optional, so that an empty reply can be told from no reply.
std::optional<QByteArray> earlyReply;

void printLine(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    // A piped stdout is buffered in blocks: without the flush a reader would not see the line
    // while paintEvent waits on stdin.
    std::fflush(stdout);
}

// Sets a property of the X root window through the program's own connection, and sends what that
// connection holds: the display carries out a client's requests in order, so one watching the
// root sees everything the program asked before, then the mark.
void markTheDisplay(const char* name) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    // The 0 has the server create the atom if it does not exist yet. Waiting for the reply is a
    // round trip, and the reply is malloc'd, hence the free below.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_STRING, 8, 1,
                        "1");
    std::free(atom);
    // The property change is only queued until here, and the caller blocks right afterwards, so
    // nothing else would send it.
    xcb_flush(connection);
}

class TestRoot final : public QWidget {
public:
    TestRoot(const QStringList& arguments, bool reporting)
        : reporting_(reporting) {
        ++liveRoots;
        setObjectName("testAppRoot");
        setProperty("arguments", arguments);
        auto* layout = new QVBoxLayout(this);
        for (const char* name : {"firstField", "secondField"}) {
            auto* field = new QLineEdit(this);
            field->setObjectName(name);
            field->installEventFilter(this);
            layout->addWidget(field);
        }
        layout->addStretch();
    }
    ~TestRoot() override { --liveRoots; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Not black: the start-up benchmark watches for the window's first non-black pixels.
        QPainter(this).fillRect(rect(), QColor(0x2e, 0x7d, 0x32));
        // The increment comes first in the condition so that silent roots are counted too. The
        // count belongs to the library, not the root: a second root prints no "first-paint".
        if (paints++ == 0 && reporting_) {
            printLine("first-paint");
            if (qEnvironmentVariableIsSet("ENGINE_TEST_APP_HOLD_FIRST_PAINT")) {
                markTheDisplay("ENGINE_TEST_APP_FIRST_PAINT");
                // Blocks the GUI thread in the middle of the paint; end of input releases it as
                // well as a line does.
                char line[8];
                (void)std::fgets(line, sizeof line, stdin);
            }
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both fields share this filter, so moving the focus from one to the other prints again.
        if (event->type() == QEvent::FocusIn && reporting_)
            printLine("focus-in");
        return QWidget::eventFilter(watched, event);
    }

private:
    bool reporting_;
};

QStringList argumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromUtf8(argv[i]);
    }
    return arguments;
}

int start(int argc, const char* const* argv, bool reporting) {
    const QStringList arguments = argumentsOf(argc, argv);
    if (reporting)
        printLine(
            "arguments: " +
            QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
    auto* root = new TestRoot(arguments, reporting);
    // After a refusal the root is still owned here, and deleting it brings the live count back
    // down. After success it is left alone.
    if (!UiEngineAppRun(root)) {
        delete root;
        return 1;
    }
    return 0;
}

} // namespace

extern "C" {

TEST_APP_EXPORT int ui_app_main(int argc, const char* const* argv) {
    return start(argc, argv, true);
}

TEST_APP_EXPORT int test_app_main(int argc, const char* const* argv) {
    return start(argc, argv, false);
}

TEST_APP_EXPORT int test_app_main_without_root(int, const char* const*) {
    return 0;
}

TEST_APP_EXPORT int test_app_main_failing(int argc, const char* const* argv) {
    // The result is dropped on purpose: the root has been handed over by the time failure is
    // reported.
    start(argc, argv, false);
    return 1;
}

TEST_APP_EXPORT int test_app_main_sending(int argc, const char* const* argv) {
    earlyReply.reset();
    // Sent before a root exists; if the send is refused, none is created.
    const bool sent = UiEngineAppSendWithReply("test/early", R"({"early":true})",
                                               [](const QByteArray& reply) { earlyReply = reply; });
    return sent ? start(argc, argv, false) : 1;
}

int test_app_live_roots() {
    return liveRoots;
}

int test_app_paint_count() {
    return paints;
}

const QByteArray* test_app_early_reply() {
    // Points into the global itself, so the next test_app_main_sending ends the value it refers
    // to.
    return earlyReply ? &*earlyReply : nullptr;
}
}
