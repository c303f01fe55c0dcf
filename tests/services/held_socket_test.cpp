#include "services/platform/held_socket.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <sys/socket.h>

// A hub that refuses a body answers and resets the connection. The client's next write meets the
// reset, and the socket layer closes the socket: the answer is still there only for a held one.
class HeldSocketTest : public QObject {
    Q_OBJECT

private slots:
    void keepsWhatArrivedBeforeAReset_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("reset") << true;
        QTest::newRow("closed") << false;
    }
    void keepsWhatArrivedBeforeAReset() {
        QFETCH(bool, reset);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(server.serverAddress(), server.serverPort(),
                             QIODevice::ReadWrite | QIODevice::Unbuffered);
        QVERIFY(client.waitForConnected(10000));
        QVERIFY(server.waitForNewConnection(10000));
        QTcpSocket* hub = server.nextPendingConnection();
        HeldSocket held(client.socketDescriptor());

        const QByteArray answer = "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n";
        hub->write(answer);
        QVERIFY(hub->waitForBytesWritten(10000));
        if (reset) {
            const linger now{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(int(hub->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            hub->abort();
        } else {
            // Unread bytes from the client at its close make the system reset the connection too.
            QVERIFY(client.write("POST") == 4);
            QTRY_VERIFY(hub->bytesAvailable() > 0);
            hub->close();
        }
        // Writes go on until one meets the reset, which closes the client's socket.
        const QByteArray piece(64 * 1024, 'x');
        bool broken = false;
        QTRY_VERIFY_WITH_TIMEOUT(broken = broken || client.write(piece) < 0, 10000);
        QCOMPARE(client.read(answer.size()).size(), 0);

        QCOMPARE(held.drain(), answer);
        QCOMPARE(held.drain(), QByteArray());
    }

    void holdsNothingWithoutASocket() {
        HeldSocket none(-1);
        QCOMPARE(none.drain(), QByteArray());
        HeldSocket moved = std::move(none);
        QCOMPARE(moved.drain(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(HeldSocketTest)
#include "held_socket_test.moc"
