// The connection: opens the database Database.Ini names, runs statements, and turns what each
// engine says when it fails into the operator's words.

#include "Connection.h"

#include "BuildSettings.h"
#include "ConnectionString.h"
#include "Failure.h"
#include "OdbcWide.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace {

const QByteArray SqliteHeader("SQLite format 3\0", 16);
// Jet and its successor write their name at offset 4 of every database file.
const QByteArray JetSignature("Standard Jet DB");
const QByteArray AceSignature("Standard ACE DB");

// SQL Server takes a login's password of at most 128 characters, and a login packet carries
// no more; FreeTDS refuses a longer one without a word to the server.
constexpr qsizetype MaxSqlServerPasswordLength = 128;

int nextConnectionNumber()
{
    static int number = 0;
    return ++number;
}

// A database another connection holds: SQLite's own codes through Qt's driver, its own words
// through the ODBC driver.
bool isBusy(const QSqlError &error, bool qtSqlite)
{
    const QString code = error.nativeErrorCode();
    return (qtSqlite && (code == QStringLiteral("5") || code == QStringLiteral("6")))
            || error.databaseText().contains(QStringLiteral("database is locked"))
            || error.databaseText().contains(QStringLiteral("database table is locked"));
}

// The engine's own words: Qt's drivers add a generic text of their own ("Unable to execute
// statement"), and ODBC joins its diagnostic records, which may repeat, with blanks.
QString engineText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    static const QRegularExpression boundary(QStringLiteral("\\s*\\n\\s*|\\s+(?=\\[[^\\]]+\\])"));
    QStringList lines;
    for (const QString &line : text.split(boundary, Qt::SkipEmptyParts)) {
        if (!lines.contains(line))
            lines.append(line);
    }
    return lines.isEmpty() ? QStringLiteral("Veri tabanı bilinmeyen bir hata bildirdi")
                           : lines.join(u'\n');
}

bool writableByOwner(const QFileInfo &info)
{
    // Permission bits as well as access: a read-only file stays read-only for an
    // administrator too, as it does on Windows.
    return info.isWritable() && (info.permissions() & QFile::WriteOwner);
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

Engine Connection::engine() const
{
    return m_engine;
}

void Connection::setSessionState(std::unique_ptr<SessionState> state)
{
    m_sessionState = std::move(state);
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
    const bool freeTds = driver.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive);
    const OdbcBraces braces = freeTds ? OdbcBraces::FreeTds : OdbcBraces::Doubled;
    const auto quoted = [braces](const QString &value) { return QuoteOdbcValue(value, braces); };

    // Said here, since the driver says only that it could not connect. A NUL would end the
    // connection string the driver reads.
    QString unsendable;
    if (m_password.size() > MaxSqlServerPasswordLength)
        unsendable = QStringLiteral("şifre %1 karakter, SQL Server en çok %2 karakterlik bir "
                                    "şifre kabul eder")
                             .arg(m_password.size())
                             .arg(MaxSqlServerPasswordLength);
    else if (m_password.contains(QChar(u'\0')))
        unsendable = QStringLiteral("şifrede kodu 0 olan bir karakter var, bağlantı bilgisi "
                                    "onu taşıyamaz");
    if (!unsendable.isEmpty())
        throw Failure(
                QStringLiteral("SQL Server şifresi sunucuya gönderilemedi: %1").arg(unsendable),
                QStringLiteral("Şifre Database.Ini içindeki 'Pswd Encrypted' değerinden "
                               "çözülür: bu değeri kontrol ediniz.\nDenenen bağlantı: %1")
                        .arg(target()));

    QString server = attributes.value(QStringLiteral("data source"));
    QString odbc = QStringLiteral("DRIVER={%1};").arg(driver);
    // SQL Server's own drivers take "host,port"; FreeTDS wants the port on its own.
    const qsizetype comma = server.indexOf(u',');
    if (freeTds && comma >= 0) {
        odbc += QStringLiteral("PORT=%1;").arg(quoted(server.mid(comma + 1).trimmed()));
        server = server.left(comma).trimmed();
    }
    odbc += QStringLiteral("SERVER=%1;").arg(quoted(server));
    odbc += QStringLiteral("DATABASE=%1;")
                    .arg(quoted(attributes.value(QStringLiteral("initial catalog"))));
    odbc += QStringLiteral("UID=%1;").arg(quoted(attributes.value(QStringLiteral("user id"))));
    if (!m_password.isEmpty())
        odbc += QStringLiteral("PWD=%1;").arg(quoted(m_password));
    // FreeTDS left to find the protocol version itself tries one version after another, each
    // with the full login timeout, and against a silent server never gives up. 7.3 is what
    // SQL Server 2008 speaks; SQL Server 2000 and 2005 answer it with their own. FreeTDS
    // converts texts from and to the client's character set, by default ISO 8859-1, where a
    // Turkish ı or ş does not exist: in UTF-8 every letter reaches the server as typed and is
    // read back as stored.
    if (freeTds)
        odbc += QStringLiteral("TDS_Version=7.3;ClientCharset=UTF-8;");
    // Without a login timeout a server that accepts the connection and never answers keeps
    // the program waiting for ever.
    openDatabase(QStringLiteral("QODBC"), odbc,
                 QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                         .arg(DefaultLoginTimeout));
    // The date literal is month, day, year; a login's language decides how the server reads
    // it (Turkish and British read day, month, year), unless the session says so itself. An
    // engine that takes the connection but not the setting (a stand-in for SQL Server) reads
    // the literal by its own rule: 12.31 is then no date and the year-end stops with the
    // engine's error before writing anything, and 01.01 reads the same either way.
    QSqlQuery session(m_db);
    session.setForwardOnly(true); // as a server cursor, FreeTDS would have the setting refused
    session.exec(QStringLiteral("SET DATEFORMAT mdy"));
    m_engine = Engine::SqlServer;
}

void Connection::openFile(const QString &path)
{
    if (path.isEmpty())
        throw Failure(QStringLiteral("Bağlantı bilgisinde veri tabanı dosyası yok"));
    const QFileInfo info(path);
    if (info.isDir())
        throw Failure(QStringLiteral("Veri tabanı dosyası olarak bir dizin gösteriliyor: %1. "
                                     "Database.Ini içindeki 'Veri Tabanı Dosyası' ayarını "
                                     "kontrol ediniz")
                              .arg(path));
    if (info.exists() && !info.isFile())
        throw Failure(QStringLiteral("Veri tabanı dosyası olarak düzenli bir dosya olmayan bir "
                                     "şey gösteriliyor: %1")
                              .arg(path),
                      QStringLiteral("Bu ad bir adlandırılmış boruyu (FIFO), bir aygıtı ya da "
                                     "bir aygıta bağlantıyı gösteriyor; açılmadı. Database.Ini "
                                     "içindeki 'Veri Tabanı Dosyası' ayarını kontrol ediniz."));
    if (!info.isFile())
        throw Failure(QStringLiteral("Veri tabanı dosyası bulunamadı: %1. Database.Ini "
                                     "içindeki 'Veri Tabanı Dosyası' ayarını kontrol ediniz")
                              .arg(path));
    if (info.size() == 0)
        throw Failure(QStringLiteral("Veri tabanı dosyası boş (0 bayt): %1").arg(path),
                      QStringLiteral("Dosya yarım kalmış bir kopya olabilir. Otel programının "
                                     "veri tabanını yedeğinden geri yükleyiniz."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Veri tabanı dosyası okunamıyor: %1").arg(path));
    const QByteArray head = file.read(32);
    file.close();
    const bool sqlite = head.startsWith(SqliteHeader);
    const bool jet = head.mid(4).startsWith(JetSignature) || head.mid(4).startsWith(AceSignature);
    if (!sqlite && !jet)
        throw Failure(QStringLiteral("Bu dosya bir veri tabanı değil: %1").arg(path),
                      QStringLiteral("Database.Ini içindeki 'Veri Tabanı Dosyası' ayarı otel "
                                     "programının veri tabanını (Access .mdb dosyası) "
                                     "göstermelidir."));
    // Every operation writes: say so now rather than after the operator has answered.
    if (!writableByOwner(info))
        throw Failure(QStringLiteral("Veri tabanı dosyası salt okunur: %1").arg(path),
                      QStringLiteral("Dosyanın salt okunur özelliğini kaldırınız ya da bu "
                                     "kullanıcıya yazma izni veriniz."));
    if (sqlite && !writableByOwner(QFileInfo(info.absolutePath())))
        throw Failure(QStringLiteral("Veri tabanının bulunduğu dizine yazılamıyor: %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())),
                      QStringLiteral("SQLite her işlemde dosyanın yanına geçici bir günlük "
                                     "dosyası yazar. Bu kullanıcıya dizine yazma izni "
                                     "veriniz."));

    if (jet) {
        openDatabase(
                QStringLiteral("QODBC"),
                QStringLiteral("DRIVER={%1};DBQ=%2;")
                        .arg(QStringLiteral(PESTOVAN_ACCESS_ODBC_DRIVER), QuoteOdbcValue(path)),
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(DefaultLoginTimeout));
        m_engine = Engine::Jet;
    } else if (!m_sqliteOdbcDriver.isEmpty()) {
        openDatabase(QStringLiteral("QODBC"),
                     QStringLiteral("DRIVER={%1};Database=%2;Timeout=%3;")
                             .arg(m_sqliteOdbcDriver, QuoteOdbcValue(path))
                             .arg(SqliteBusyTimeoutMs),
                     QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(DefaultLoginTimeout));
        m_engine = Engine::Sqlite;
    } else {
        // mode=rw: the file must exist, so a connect never leaves an empty database behind.
        const QString uri =
                QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)
                + QStringLiteral("?mode=rw");
        openDatabase(
                QStringLiteral("QSQLITE"), uri,
                QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusySliceMs));
        m_engine = Engine::Sqlite;
        // Pages are read through a mapping of the file instead of being copied one read at a
        // time, which makes every pass over the folio table cheaper. Writes go through the
        // journal as before. The price is that a read error of the mapped file (its disk or
        // share gone) ends the process instead of failing the statement; SQLite serves the demo
        // and the tests, not a hotel's server. A speed setting only: without it the connection
        // works the same, so its result is not checked.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA mmap_size=%1").arg(SqliteMappedBytes));
        QSqlQuery(m_db).exec(
                QStringLiteral("PRAGMA temp.cache_size=-%1").arg(SqliteTempCacheKiB));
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
        const Failure engine = failure(m_db.lastError());
        close();
        QString detail = QStringLiteral("Denenen bağlantı: %1").arg(target());
        if (ParseOleDbString(m_connectionString)
                    .value(QStringLiteral("provider"))
                    .compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive)
            == 0)
            detail += QStringLiteral(
                    "\nKontrol ediniz: sunucu adı doğru ve sunucu açık mı; adlandırılmış bir "
                    "örnek (SUNUCU\\ÖRNEK) kullanılıyorsa örnek adı ve SQL Server Browser "
                    "hizmeti; bağlantı noktası (varsayılan 1433) ve güvenlik duvarı; "
                    "Database.Ini içindeki kullanıcı adı, şifre ve veri tabanı adı.");
        throw Failure(engine.message(),
                      engine.detail().isEmpty() ? detail : engine.detail() + u'\n' + detail);
    }
    static int sessions = 0;
    m_session = ++sessions;
    m_sessionState.reset();
}

void Connection::close()
{
    m_sessionState.reset();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_engine = Engine::None;
}

bool Connection::exec(QSqlQuery &query, const QString &sql)
{
    return waitingWhileLocked([&] { return sql.isEmpty() ? query.exec() : query.exec(sql); },
                              [&] { return query.lastError(); });
}

bool Connection::waitingWhileLocked(const std::function<bool()> &attempt,
                                    const std::function<QSqlError()> &error)
{
    if (attempt())
        return true;
    // Inside a transaction SQLite may not have a statement tried again, and the engine waits
    // the whole timeout itself.
    if (m_inTransaction || m_db.driverName() != QStringLiteral("QSQLITE") || !isBusy(error(), true))
        return false;
    QElapsedTimer waited;
    waited.start();
    bool done = false;
    for (;;) {
        const qint64 left = SqliteBusyTimeoutMs - SqliteBusySliceMs - waited.elapsed();
        if (left <= 0)
            break;
        if (m_lockWait)
            m_lockWait(int((left + 999) / 1000));
        if (attempt()) {
            done = true;
            break;
        }
        if (!isBusy(error(), true))
            break;
    }
    if (m_lockWait)
        m_lockWait(0);
    return done;
}

void Connection::setEngineLockWait(int ms)
{
    // Should the engine refuse it, a statement waits the shorter time and fails as busy
    // sooner; nothing is written otherwise than it would be.
    if (isOpen() && m_db.driverName() == QStringLiteral("QSQLITE"))
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms));
}

int Connection::execute(const QString &sql, const QStringList &params)
{
    open();
    if (bindsTextsItself() && !params.isEmpty())
        return int(runWide(sql, params, [](const QVariantList &) { return true; }));
    return prepared(sql, params).numRowsAffected();
}

QSqlQuery Connection::prepared(const QString &sql, const QStringList &params)
{
    QSqlQuery query(m_db);
    // Scrollable, Qt's ODBC driver asks for a static cursor, which FreeTDS opens on the server
    // (sp_cursoropen), and a server refuses a DELETE or INSERT as a cursor. Nothing here
    // scrolls.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw failure(query.lastError());
    // An empty text is bound as an empty string, never as NULL.
    for (const QString &param : params)
        query.addBindValue(param.isNull() ? QStringLiteral("") : param);
    if (!exec(query))
        throw failure(query.lastError());
    return query;
}

void Connection::select(const QString &sql, const std::function<void(const QVariantList &)> &row)
{
    open();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!exec(query, sql))
        throw failure(query.lastError());
    readRows(query, [&row](const QVariantList &values) {
        row(values);
        return true;
    });
}

void Connection::select(const QString &sql, const QStringList &params,
                        const std::function<void(const QVariantList &)> &row)
{
    selectWhile(sql, params, [&row](const QVariantList &values) {
        row(values);
        return true;
    });
}

void Connection::selectWhile(const QString &sql, const QStringList &params,
                             const std::function<bool(const QVariantList &)> &row)
{
    open();
    if (bindsTextsItself()) {
        runWide(sql, params, row);
        return;
    }
    QSqlQuery query = prepared(sql, params);
    readRows(query, row);
}

bool Connection::bindsTextsItself() const
{
    return m_db.isValid() && m_db.driverName() == QStringLiteral("QODBC");
}

qint64 Connection::runWide(const QString &sql, const QStringList &params,
                           const std::function<bool(const QVariantList &)> &row)
{
    const WideOutcome outcome = RunWide(m_db, sql, params, row);
    if (!outcome.error.isEmpty())
        throw failure(QSqlError(QString(), outcome.error, QSqlError::StatementError));
    return outcome.changed;
}

void Connection::readRows(QSqlQuery &query,
                          const std::function<bool(const QVariantList &)> &row) const
{
    // The record is built anew on each call, a field at a time: once, not for each value.
    const int columns = query.record().count();
    // Each value takes the place of the one before it, with no list made or emptied per row;
    // a row the callback kept a copy of is left to it.
    QVariantList values(columns);
    while (query.next()) {
        QVariant *const data = values.data();
        for (int i = 0; i < columns; ++i)
            data[i] = query.value(i);
        if (!row(values))
            return;
    }
    if (query.lastError().isValid())
        throw failure(query.lastError());
}

void Connection::begin()
{
    open();
    if (m_db.driverName() == QStringLiteral("QSQLITE")) {
        // Take the write lock first: a transaction that has read and then wants to write
        // while another program writes gets "busy" at once, without the busy timeout, since
        // waiting could deadlock.
        QSqlQuery begin(m_db);
        if (!exec(begin, QStringLiteral("BEGIN IMMEDIATE")))
            throw failure(begin.lastError());
        setEngineLockWait(SqliteBusyTimeoutMs);
    } else if (!m_db.transaction()) {
        throw failure(m_db.lastError());
    }
    m_inTransaction = true;
}

void Connection::transaction(const std::function<void()> &work)
{
    if (m_inTransaction && isOpen()) {
        work();
        return;
    }
    inTransaction(work, true);
}

void Connection::rolledBack(const std::function<void()> &work)
{
    inTransaction(work, false);
}

void Connection::inTransaction(const std::function<void()> &work, bool commit)
{
    begin();
    try {
        work();
    } catch (...) {
        m_inTransaction = false;
        rollBack();
        setEngineLockWait(SqliteBusySliceMs);
        throw;
    }
    m_inTransaction = false;
    // A commit that waits for readers to finish may be tried again.
    setEngineLockWait(SqliteBusySliceMs);
    if (commit
        && !waitingWhileLocked([this] { return m_db.commit(); },
                               [this] { return m_db.lastError(); })) {
        const Failure failed = failure(m_db.lastError());
        rollBack();
        throw failed;
    }
    if (!commit)
        rollBack();
}

void Connection::rollBack()
{
    // A server that has ended the transaction itself after a failed statement (Babelfish does,
    // and SQL Server after some errors) refuses the rollback, and Qt's ODBC driver then leaves
    // the connection out of autocommit. Every engine discards what a connection that closes has
    // not committed: closed, it is rolled back either way, and opens afresh when next used.
    if (!m_db.rollback())
        close();
}

QString Connection::redacted(const QString &message) const
{
    if (m_password.isEmpty())
        return message;
    // The password as each layer may have written it: as typed, quoted for OLE DB, braced
    // for ODBC.
    QStringList forms = { m_password, QuoteOleDbValue(m_password) };
    for (const OdbcBraces braces : { OdbcBraces::Doubled, OdbcBraces::FreeTds }) {
        try {
            forms.append(QuoteOdbcValue(m_password, braces));
        } catch (const Failure &) {
            // A value that cannot be braced this way was never sent this way.
        }
    }
    forms.removeDuplicates();
    QString result = message;
    for (const QString &form : std::as_const(forms)) {
        const QString value = QRegularExpression::escape(form);
        // After the attribute's name, or between the quotes an engine puts around a value;
        // never inside other words, which a short password would otherwise mangle.
        const QRegularExpression pattern(
                QStringLiteral("((?:\\bPWD|\\bPassword)\\s*=\\s*)%1(?=;|\\s|$)|"
                               "(['\"])%1(?=\\2)")
                        .arg(value),
                QRegularExpression::CaseInsensitiveOption);
        QString masked;
        qsizetype last = 0;
        auto matches = pattern.globalMatch(result);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype prefixEnd =
                    match.capturedLength(1) > 0 ? match.capturedEnd(1) : match.capturedEnd(2);
            masked += result.mid(last, prefixEnd - last) + QStringLiteral("****");
            last = match.capturedEnd(0);
        }
        result = masked + result.mid(last);
    }
    return result;
}

namespace {

// SQLite's SQLITE_CORRUPT and SQLITE_NOTADB: pages of the file that are not what the engine
// wrote, though its header is.
bool isMalformed(const QSqlError &error, bool qtSqlite)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    return (qtSqlite && (code == QStringLiteral("11") || code == QStringLiteral("26")))
            || text.contains(QStringLiteral("database disk image is malformed"))
            || text.contains(QStringLiteral("malformed database schema"))
            || text.contains(QStringLiteral("file is not a database"));
}

} // namespace

Failure Connection::failure(const QSqlError &error) const
{
    if (isBusy(error, m_db.driverName() == QStringLiteral("QSQLITE")))
        return Failure(QStringLiteral("Veri tabanını şu anda başka bir program kullanıyor"),
                       QStringLiteral("%1 saniye beklendi. Diğer program işini bitirince "
                                      "yeniden deneyiniz.")
                               .arg(SqliteBusyTimeoutMs / 1000));
    if (isMalformed(error, m_db.driverName() == QStringLiteral("QSQLITE")))
        return Failure(redacted(engineText(error)),
                       QStringLiteral("Veri tabanı bozuk. %1\nDosya yarım kalmış ya da "
                                      "bozulmuş bir kopya olabilir. Otel programının veri "
                                      "tabanını yedeğinden geri yükleyiniz; bu dosyayla işlem "
                                      "yapmayınız.")
                               .arg(target()));
    return Failure(redacted(engineText(error)));
}

QString Connection::target() const
{
    const QMap<QString, QString> attributes = ParseOleDbString(m_connectionString);
    if (attributes.value(QStringLiteral("provider"))
                .compare(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive)
        == 0)
        return QStringLiteral("SQL Server: sunucu %1, veri tabanı %2, kullanıcı %3")
                .arg(attributes.value(QStringLiteral("data source")),
                     attributes.value(QStringLiteral("initial catalog")),
                     attributes.value(QStringLiteral("user id")));
    return QStringLiteral("Veri tabanı dosyası: %1")
            .arg(QDir::toNativeSeparators(attributes.value(QStringLiteral("data source"))));
}

// A speed setting only, like the mapping: the statements work the same whatever the cache is,
// so neither reading nor setting it is checked.
SqlitePageCache::SqlitePageCache(Connection &db, qint64 kib) : m_db(db)
{
    m_db.open();
    if (m_db.engine() != Engine::Sqlite)
        return;
    QSqlQuery query(m_db.database());
    if (query.exec(QStringLiteral("PRAGMA cache_size")) && query.next())
        m_before = query.value(0);
    query.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib));
    // SQLite spills changed pages into the file, which takes the lock that keeps readers out,
    // once the cache holds more pages than both its size and this threshold.
    qint64 pageSize = 0;
    if (query.exec(QStringLiteral("PRAGMA page_size")) && query.next())
        pageSize = query.value(0).toLongLong();
    if (pageSize <= 0)
        return;
    if (query.exec(QStringLiteral("PRAGMA cache_spill")) && query.next())
        m_spillBefore = query.value(0);
    query.exec(QStringLiteral("PRAGMA cache_spill=%1").arg(kib * 1024 / pageSize));
}

SqlitePageCache::~SqlitePageCache()
{
    if (!m_db.isOpen())
        return;
    QSqlQuery query(m_db.database());
    if (m_before.isValid())
        query.exec(QStringLiteral("PRAGMA cache_size=%1").arg(m_before.toLongLong()));
    if (m_spillBefore.isValid())
        query.exec(QStringLiteral("PRAGMA cache_spill=%1").arg(m_spillBefore.toLongLong()));
}
