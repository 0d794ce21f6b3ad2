#pragma once

// The connection to the hotel's database: one class for SQLite, the ODBC drivers of SQL Server
// and Access, with transactions, statements and what went wrong said in Turkish.

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>

class Failure;
class QSqlError;
class QSqlQuery;

#include <functional>
#include <memory>

/// The database engine behind an open connection; statements and date literals follow it.
enum class Engine { None, SqlServer, Jet, Sqlite };

/// What a caller keeps for one session of a connection, such as what it read once of the
/// engine or the temporary tables it made there: it goes when the session ends.
class SessionState
{
public:
    virtual ~SessionState() = default;
};

/// The connection to the hotel database, opened from an OLE DB connection string.
/// SQLOLEDB goes to SQL Server through ODBC; a Jet data source goes to SQLite when the file is
/// an SQLite database and to the Access ODBC driver otherwise. It never asks for a login.
class Connection : public QObject
{
    Q_OBJECT

public:
    using BeforeConnect = std::function<void(Connection &)>;

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    /// Runs on every change from closed to open, before the connection string is used.
    void setBeforeConnect(BeforeConnect hook);

    using LockWait = std::function<void(int secondsLeft)>;
    /// Told, on the connection's thread, while a statement waits for another program to let
    /// go of an SQLite database: the seconds it will still wait, then 0 once the wait is over.
    void setLockWait(LockWait wait) { m_lockWait = std::move(wait); }

    /// Runs \a query's prepared statement, or \a sql when given, as QSqlQuery::exec does,
    /// waiting up to SqliteBusyTimeoutMs while another program holds an SQLite database.
    bool exec(QSqlQuery &query, const QString &sql = {});
    // \a sql prepared, \a params bound and run, forward-only; throws Failure when the engine
    // refuses it.
    QSqlQuery prepared(const QString &sql, const QStringList &params);

    void setConnectionString(const QString &connectionString);
    QString connectionString() const { return m_connectionString; }

    /// Opens the connection unless it is open. Throws Failure with the engine's message.
    void open();
    void close();
    bool isOpen() const;
    Engine engine() const;
    /// A number that changes every time the connection opens: what the engine keeps for one
    /// connection, such as a temporary table, belongs to one session.
    int session() const { return m_session; }

    /// What a caller keeps for the open session; null until it sets one, and again once the
    /// connection closes or opens anew.
    SessionState *sessionState() const { return m_sessionState.get(); }
    void setSessionState(std::unique_ptr<SessionState> state);

    /// Runs one statement that returns no rows, with \a params bound as texts in order, and
    /// returns the number of rows it changed. Opens the connection first when it is closed.
    /// Throws Failure with the engine's message.
    int execute(const QString &sql, const QStringList &params = {});

    /// Runs a statement that returns rows and hands each to \a row, as it is read, with the
    /// values in the statement's order. Throws Failure with the engine's message.
    void select(const QString &sql, const std::function<void(const QVariantList &)> &row);
    /// The same, with \a params bound as texts in order.
    void select(const QString &sql, const QStringList &params,
                const std::function<void(const QVariantList &)> &row);
    /// The same, for as long as \a row returns true: the rows after the one it returned false
    /// for are not read.
    void selectWhile(const QString &sql, const QStringList &params,
                     const std::function<bool(const QVariantList &)> &row);

    /// Runs \a work in one transaction: committed when it returns, rolled back when it throws.
    /// Inside a transaction already open on this connection, \a work runs in that one, which
    /// commits or rolls back as a whole.
    void transaction(const std::function<void()> &work);

    /// Runs \a work in one transaction that is rolled back when it returns and when it throws:
    /// whatever \a work writes, the database is left as it was. Throws Failure with the
    /// engine's message when the transaction cannot begin; one the engine refuses to roll back
    /// is ended by closing the connection.
    void rolledBack(const std::function<void()> &work);

    /// The open Qt database, for datasets on this connection.
    QSqlDatabase database() const { return m_db; }

    /// Reaches SQLite files through the ODBC driver manager with \a driver instead of Qt's
    /// built-in SQLite, so tests and benchmarks can run the ODBC path; empty turns it off.
    void setSqliteOdbcDriver(const QString &driver) { m_sqliteOdbcDriver = driver; }

    /// \a message with the connection's password masked wherever it stands as a value: in an
    /// echoed connection string or quoted by the engine.
    QString redacted(const QString &message) const;

    /// The Failure for an engine's \a error: its own text, once per distinct line, without
    /// the Qt driver's generic words, the password masked.
    Failure failure(const QSqlError &error) const;

    /// What the connection string names, for the operator: the server and database, or the
    /// file. Never the password.
    QString target() const;

    /// Seconds a connection attempt may take before it gives up.
    static constexpr int DefaultLoginTimeout = 15;

    /// How long an SQLite statement waits for another program's lock to go.
    static constexpr int SqliteBusyTimeoutMs = 10000;
    /// Outside a transaction the engine waits this long at a time, so the wait can be told.
    static constexpr int SqliteBusySliceMs = 250;
    /// How much of an SQLite database file is read through a mapping: the whole of a large
    /// hotel's database, and little of a 32-bit process's address space.
    static constexpr qint64 SqliteMappedBytes = 256 * 1024 * 1024;
    /// The page cache of the session's temporary tables, in KiB. They hold an operation's
    /// plan, written once and read back in order: pages let go of are read again from the
    /// temporary file, which the system keeps in its own cache, and the program's memory does
    /// not grow with the hotel's folio table.
    static constexpr qint64 SqliteTempCacheKiB = 512;

private:
    void openSqlServer(const QMap<QString, QString> &attributes);
    void openFile(const QString &path);
    void openDatabase(const QString &driver, const QString &databaseName,
                      const QString &options = {});
    void readRows(QSqlQuery &query, const std::function<bool(const QVariantList &)> &row) const;
    // Whether texts are bound here rather than by Qt's driver: on every ODBC connection.
    bool bindsTextsItself() const;
    // Runs a statement with its texts bound as UTF-16 of their own length, past Qt's ODBC
    // driver (see RunWide); returns the rows it changed.
    qint64 runWide(const QString &sql, const QStringList &params,
                   const std::function<bool(const QVariantList &)> &row);
    // Runs \a attempt again while it fails because another program holds the SQLite database,
    // up to the busy timeout, telling the lock wait how long is left.
    bool waitingWhileLocked(const std::function<bool()> &attempt,
                            const std::function<QSqlError()> &error);
    // How long the SQLite engine itself waits for a lock, from now on.
    void setEngineLockWait(int ms);
    void begin();
    // Rolls the open transaction back, or closes the connection where that fails.
    void rollBack();
    // Runs \a work in a transaction of its own, then commits it or rolls it back.
    void inTransaction(const std::function<void()> &work, bool commit);

    QString m_name;
    QString m_connectionString;
    QString m_password;
    QString m_sqliteOdbcDriver;
    BeforeConnect m_beforeConnect;
    LockWait m_lockWait;
    QSqlDatabase m_db;
    Engine m_engine = Engine::None;
    int m_session = 0;
    std::unique_ptr<SessionState> m_sessionState;
    bool m_inTransaction = false;
};

/// SQLite's page cache at \a kib KiB for as long as it lives, then as it was; nothing on other
/// engines. The changed pages are written to the file only once the cache is full: until then
/// the transaction holds no more than the lock that keeps other writers out, and other
/// programs go on reading.
class SqlitePageCache
{
public:
    SqlitePageCache(Connection &db, qint64 kib);
    ~SqlitePageCache();
    Q_DISABLE_COPY_MOVE(SqlitePageCache)

    /// What a rehearsal's three steps change in a folio table of a million rows, held in
    /// memory, and still well within a 32-bit process beside the file's mapping.
    static constexpr qint64 RehearsalKiB = 384 * 1024;

private:
    Connection &m_db;
    QVariant m_before;
    QVariant m_spillBefore;
};
