#include "Connection.h"

#include "BuildSettings.h"
#include "ConnectionString.h"
#include "Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

const QByteArray SqliteHeader("SQLite format 3\0", 16);

int nextConnectionNumber()
{
    static int number = 0;
    return ++number;
}

QString errorText(const QSqlError &error)
{
    QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Veri tabanı bilinmeyen bir hata bildirdi") : text;
}

} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent)
    , m_name(QStringLiteral("pestovan-%1").arg(nextConnectionNumber()))
{
}

Connection::~Connection()
{
    close();
}

void Connection::setBeforeConnect(BeforeConnect hook)
{
    m_beforeConnect = std::move(hook);
}

void Connection::setConnectionString(const QString &connectionString)
{
    m_connectionString = connectionString;
}

bool Connection::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

void Connection::open()
{
    if (isOpen())
        return;
    if (m_beforeConnect)
        m_beforeConnect(*this);

    const QMap<QString, QString> attributes = ParseOleDbString(m_connectionString);
    m_password = attributes.value(QStringLiteral("password"));
    const QString provider = attributes.value(QStringLiteral("provider"));
    if (provider.compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive) == 0)
        openSqlServer(attributes);
    else if (provider.startsWith(QStringLiteral("Microsoft.Jet.OLEDB"), Qt::CaseInsensitive))
        openFile(attributes.value(QStringLiteral("data source")));
    else
        throw Failure(QStringLiteral("Bağlantı bilgisindeki veri sağlayıcısı tanınmıyor: %1")
                              .arg(provider));
}

void Connection::openSqlServer(const QMap<QString, QString> &attributes)
{
    const QString driver = QStringLiteral(PESTOVAN_SQLSERVER_ODBC_DRIVER);
    QString server = attributes.value(QStringLiteral("data source"));
    QString odbc = QStringLiteral("DRIVER={%1};").arg(driver);
    // SQL Server's own drivers take "host,port"; FreeTDS wants the port on its own.
    const qsizetype comma = server.indexOf(u',');
    if (driver.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) && comma >= 0) {
        odbc += QStringLiteral("PORT=%1;").arg(QuoteOdbcValue(server.mid(comma + 1).trimmed()));
        server = server.left(comma).trimmed();
    }
    odbc += QStringLiteral("SERVER=%1;").arg(QuoteOdbcValue(server));
    odbc += QStringLiteral("DATABASE=%1;")
                    .arg(QuoteOdbcValue(attributes.value(QStringLiteral("initial catalog"))));
    odbc += QStringLiteral("UID=%1;").arg(
            QuoteOdbcValue(attributes.value(QStringLiteral("user id"))));
    if (!m_password.isEmpty())
        odbc += QStringLiteral("PWD=%1;").arg(QuoteOdbcValue(m_password));
    openDatabase(QStringLiteral("QODBC"), odbc);
    m_engine = Engine::SqlServer;
}

void Connection::openFile(const QString &path)
{
    if (path.isEmpty())
        throw Failure(QStringLiteral("Bağlantı bilgisinde veri tabanı dosyası yok"));
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Veri tabanı dosyası bulunamadı: %1. Database.Ini "
                                     "içindeki 'Veri Tabanı Dosyası' ayarını kontrol ediniz")
                              .arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Veri tabanı dosyası okunamıyor: %1").arg(path));
    const bool sqlite = file.read(SqliteHeader.size()) == SqliteHeader;
    file.close();

    if (!sqlite) {
        openDatabase(
                QStringLiteral("QODBC"),
                QStringLiteral("DRIVER={%1};DBQ=%2;")
                        .arg(QStringLiteral(PESTOVAN_ACCESS_ODBC_DRIVER), QuoteOdbcValue(path)));
        m_engine = Engine::Jet;
    } else if (!m_sqliteOdbcDriver.isEmpty()) {
        openDatabase(QStringLiteral("QODBC"),
                     QStringLiteral("DRIVER={%1};Database=%2;")
                             .arg(m_sqliteOdbcDriver, QuoteOdbcValue(path)));
        m_engine = Engine::Sqlite;
    } else {
        // mode=rw: the file must exist, so a connect never leaves an empty database behind.
        const QString uri =
                QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                + QStringLiteral("?mode=rw");
        openDatabase(QStringLiteral("QSQLITE"), uri, QStringLiteral("QSQLITE_OPEN_URI"));
        m_engine = Engine::Sqlite;
    }
}

void Connection::openDatabase(const QString &driver, const QString &databaseName,
                              const QString &options)
{
    m_db = QSqlDatabase::addDatabase(driver, m_name);
    if (!m_db.isValid()) {
        close();
        throw Failure(QStringLiteral("Qt veri tabanı sürücüsü %1 yüklenemedi").arg(driver));
    }
    m_db.setDatabaseName(databaseName);
    m_db.setConnectOptions(options);
    if (!m_db.open()) {
        const QString message = redacted(errorText(m_db.lastError()));
        close();
        throw Failure(message);
    }
}

void Connection::close()
{
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_engine = Engine::None;
}

void Connection::execute(const QString &sql, const QStringList &params)
{
    open();
    QSqlQuery query(m_db);
    if (!query.prepare(sql))
        throw Failure(redacted(errorText(query.lastError())));
    // An empty text is bound as an empty string, never as NULL.
    for (const QString &param : params)
        query.addBindValue(param.isNull() ? QStringLiteral("") : param);
    if (!query.exec())
        throw Failure(redacted(errorText(query.lastError())));
}

void Connection::transaction(const std::function<void()> &work)
{
    open();
    if (!m_db.transaction())
        throw Failure(redacted(errorText(m_db.lastError())));
    try {
        work();
    } catch (...) {
        m_db.rollback();
        throw;
    }
    if (!m_db.commit()) {
        const QString message = redacted(errorText(m_db.lastError()));
        m_db.rollback();
        throw Failure(message);
    }
}

QString Connection::redacted(const QString &message) const
{
    if (m_password.isEmpty())
        return message;
    QString result = message;
    result.replace(m_password, QStringLiteral("****"));
    return result;
}
