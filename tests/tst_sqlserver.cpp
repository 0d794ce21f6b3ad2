// What reaches SQL Server: a stand-in server on loopback answers the driver's pre-login and
// decodes the login packet it is then sent, so the test sees the very values the server would.

#include "TestSupport.h"

#include "BuildSettings.h"
#include "Connection.h"
#include "ExeDir.h"
#include "Failure.h"
#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

struct Login
{
    QString user;
    QString password;
    QString database;
};

// A TDS server that takes one connection, says it supports no encryption, reads the login and
// hangs up.
class LoginCatcher
{
public:
    LoginCatcher()
        : m_listener(ListenOnLoopback(&m_port))
    {
        // Started once every member is there.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoginCatcher()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    LoginCatcher(const LoginCatcher &) = delete;
    LoginCatcher &operator=(const LoginCatcher &) = delete;

    int port() const { return m_port; }
    bool caught() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_caught;
    }
    Login login() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_login;
    }

private:
    static bool readFully(int socket, char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t got = ::recv(socket, data, size, 0);
            if (got <= 0)
                return false;
            data += got;
            size -= size_t(got);
        }
        return true;
    }

    // One message, which may span several packets; returns its type.
    static int readMessage(int socket, QByteArray &payload)
    {
        payload.clear();
        for (;;) {
            unsigned char header[8];
            if (!readFully(socket, reinterpret_cast<char *>(header), sizeof header))
                return -1;
            const int length = (header[2] << 8) | header[3];
            QByteArray body(length - 8, '\0');
            if (length < 8 || !readFully(socket, body.data(), size_t(body.size())))
                return -1;
            payload += body;
            if (header[1] & 0x01)
                return header[0];
        }
    }

    static QString field(const QByteArray &login, int at, bool password = false)
    {
        const auto *bytes = reinterpret_cast<const unsigned char *>(login.constData());
        const int offset = bytes[at] | (bytes[at + 1] << 8);
        const int characters = bytes[at + 2] | (bytes[at + 3] << 8);
        QByteArray text = login.mid(offset, characters * 2);
        if (password) {
            // The login packet hides the password: each byte had its halves swapped, then
            // was xor-ed with 0xA5.
            for (char &c : text) {
                const unsigned char b = static_cast<unsigned char>(c) ^ 0xA5;
                c = char((b >> 4) | ((b & 0x0F) << 4));
            }
        }
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.constData()),
                                  text.size() / 2);
    }

    void serve()
    {
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0)
            return;
        QByteArray message;
        int type = readMessage(socket, message);
        if (type == 0x12) {
            // Pre-login answer: version 15.0, and ENCRYPT_NOT_SUP.
            const unsigned char reply[] = { 0x04, 0x01, 0x00, 0x1A, 0x00, 0x00, 0x01, 0x00,
                                            0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11,
                                            0x00, 0x01, 0xFF, 0x0F, 0x00, 0x07, 0xD0, 0x00,
                                            0x00, 0x02 };
            ::send(socket, reply, sizeof reply, MSG_NOSIGNAL);
            type = readMessage(socket, message);
        }
        if (type == 0x10 && message.size() >= 72) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_login = { field(message, 40), field(message, 44, true), field(message, 68) };
            m_caught = true;
        }
        ::close(socket);
    }

    int m_port = 0;
    int m_listener = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    bool m_caught = false;
    Login m_login;
};

} // namespace

class TestSqlServer : public QObject
{
    Q_OBJECT

private slots:
    void valuesArriveAsWritten_data();
    void valuesArriveAsWritten();
    void unsendablePassword_data();
    void unsendablePassword();

private:
    // Settings naming the stand-in at \a port, in the program's directory \a dir.
    static void writeSettings(const QTemporaryDir &dir, int port, const QString &user,
                              const QString &password, const QString &database);
};

void TestSqlServer::writeSettings(const QTemporaryDir &dir, int port, const QString &user,
                                  const QString &password, const QString &database)
{
    SetExeDirForTests(dir.path());
    QFile ini(dir.filePath(QStringLiteral("Database.Ini")));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings");
    ini.write("\xEF\xBB\xBF"); // UTF-8, for the Turkish names
    ini.write(QStringLiteral("[Database]\r\nSQL Server 2000=1\r\n"
                             "[SQL Server Params]\r\nPswd Encrypted=%1\r\n"
                             "Server Name=127.0.0.1,%2\r\nLogin Name=%3\r\n"
                             "Database Name=%4\r\n")
                      .arg(EncodePassword(password))
                      .arg(port)
                      .arg(user, database)
                      .toUtf8());
}

void TestSqlServer::valuesArriveAsWritten_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");

    QTest::newRow("plain") << "sa" << "Gizli1" << "MURVANO";
    QTest::newRow("closing brace") << "otel}" << "a}b" << "MUR}VANO";
    QTest::newRow("braces") << "{otel}" << "{x}}y" << "{DB}";
    QTest::newRow("separators") << "otel;x" << "p;w=d" << "M=1;2";
    // A value the settings file quotes whole loses that pair of quotes, as the hotel system
    // reads it too, so only inner quotes are sent.
    QTest::newRow("quotes") << "o'tel" << "it's \"q\"" << "O\"tel'DB";
    QTest::newRow("blanks") << "otel kullanıcı" << "  iki uçta  " << "Otel DB";
    QTest::newRow("turkish") << "şefçi" << "ĞüŞİöç" << "OTELİ";
    QTest::newRow("longest password") << "sa" << QString(128, u'ş') << "MURVANO";
}

void TestSqlServer::valuesArriveAsWritten()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, database);
    if (!QStringLiteral(PESTOVAN_SQLSERVER_ODBC_DRIVER).contains(QStringLiteral("FreeTDS")))
        QSKIP("the stand-in speaks to FreeTDS");

    LoginCatcher server;
    QTemporaryDir dir;
    writeSettings(dir, server.port(), user, password, database);

    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    const QString message = FailureOf([&] { db.open(); });
    SetExeDirForTests({});
    QVERIFY2(server.caught(), qPrintable(message));
    const Login login = server.login();
    QCOMPARE(login.user, user);
    QCOMPARE(login.password, password);
    QCOMPARE(login.database, database);
    QVERIFY2(!message.contains(password), qPrintable(message));
}

// A password the driver would refuse without a word to the server: the message says that it
// could not be sent and why, and never shows it.
void TestSqlServer::unsendablePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("why");

    QTest::newRow("129 characters")
            << QString(129, u'x')
            << "şifre 129 karakter, SQL Server en çok 128 karakterlik bir şifre kabul eder";
    QTest::newRow("NUL inside") << QStringLiteral("gizli%1parola").arg(QChar(u'\0'))
                                << "şifrede kodu 0 olan bir karakter var, bağlantı bilgisi onu "
                                   "taşıyamaz";
}

void TestSqlServer::unsendablePassword()
{
    QFETCH(QString, password);
    QFETCH(QString, why);

    LoginCatcher server;
    QTemporaryDir dir;
    writeSettings(dir, server.port(), QStringLiteral("sa"), password, QStringLiteral("MURVANO"));
    Connection db;
    db.setBeforeConnect(DBBeforeConnect);
    QString message;
    QString detail;
    try {
        db.open();
    } catch (const Failure &failure) {
        message = failure.message();
        detail = failure.detail();
    }
    SetExeDirForTests({});
    QCOMPARE(message, QStringLiteral("SQL Server şifresi sunucuya gönderilemedi: ") + why);
    QVERIFY2(detail.contains(QStringLiteral("'Pswd Encrypted'")), qPrintable(detail));
    QVERIFY2(detail.contains(QStringLiteral("127.0.0.1,%1").arg(server.port())),
             qPrintable(detail));
    for (const QString &shown : { message, detail }) {
        QVERIFY(!shown.contains(password.left(5)));
        QVERIFY(!shown.contains(QStringLiteral("gizli")));
    }
    QVERIFY(!server.caught());
}

QTEST_GUILESS_MAIN(TestSqlServer)
#include "tst_sqlserver.moc"
