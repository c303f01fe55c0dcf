#include "test_app.h"

#include "ui_engine/ui_engine_app.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <optional>

namespace {

int liveRoots = 0;
int paints = 0;
std::optional<QByteArray> earlyReply;

void printLine(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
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
        if (paints++ == 0 && reporting_) {
            printLine("first-paint");
            const int delay = qEnvironmentVariableIntValue("ENGINE_TEST_APP_FIRST_PAINT_DELAY_MS");
            if (delay > 0)
                QThread::msleep(ulong(delay));
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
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
    start(argc, argv, false);
    return 1;
}

TEST_APP_EXPORT int test_app_main_sending(int argc, const char* const* argv) {
    earlyReply.reset();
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
    return earlyReply ? &*earlyReply : nullptr;
}
}
