// The settings layer against the calls the hotel system itself uses on Database.Ini,
// GetPrivateProfileString and WritePrivateProfileString: the same value read and the same
// bytes after a write, on a table of files. Built and run on Windows only.

#include "IniFile.h"
#include "Windows1254.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

QByteArray ansi(const QString &text)
{
    return EncodeWindows1254(text);
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestProfileApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsTheApi_data();
    void sameAsTheApi();

private:
    QTemporaryDir m_dir;
    bool m_turkishCodePage = false;
};

void TestProfileApi::initTestCase()
{
    // Files without a byte-order mark are in the system's ANSI code page for the API; the
    // hotel system's is Turkish.
    m_turkishCodePage = GetACP() == 1254;
}

void TestProfileApi::sameAsTheApi_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // written after the read
    QTest::addColumn<bool>("turkish");  // needs the Turkish ANSI code page
    // The API writes the whole file back in its own form: names trimmed, CRLF after every
    // line. The layer changes only the line it writes, so on these files the bytes differ
    // and only what the API reads from them is the same.
    QTest::addColumn<bool>("sameBytes");

    const QString db = QStringLiteral("Database");
    const QString k = QStringLiteral("SQL Server 2000");
    const auto row = [](const char *name, const QByteArray &content, const QString &section,
                        const QString &key, const QString &value, bool turkish = false,
                        bool sameBytes = true) {
        QTest::newRow(name) << content << section << key << value << turkish << sameBytes;
    };
    row("plain", "[Database]\r\nSQL Server 2000=1\r\n", db, k, "0");
    row("names ignore case", "[DATABASE]\r\nsql server 2000=0\r\n", db, k, "1");
    row("blanks around", "[ Database ]\r\n \tSQL Server 2000  = \t0 \r\n", db, k, "1", false,
        false);
    row("double quotes", "[A]\r\nK= \" two words \" \r\n", "A", "K", "x");
    row("single quotes", "[A]\r\nK='x'\r\n", "A", "K", "y");
    row("equals in value", "[A]\r\nK=a=b\r\n", "A", "K", "c=d");
    row("empty value", "[A]\r\nK=\r\n", "A", "K", "v");
    row("first section wins", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n[a]\r\nK=3\r\n", "A", "K", "9");
    row("first key wins", "[A]\r\nK=1\r\nK=2\r\n", "A", "K", "3");
    row("LF only", "[A]\nK=1\nL=2\n", "A", "L", "5", false, false);
    row("CR only", "[A]\rK=1\rL=2\r", "A", "L", "5", false, false);
    row("no final line end", "[A]\r\nK=1", "A", "K", "22", false, false);
    row("missing key", "[A]\r\nK=1\r\n", "A", "M", "new");
    row("line after the last key", "[A]\r\nK=1\r\nnote\r\n[B]\r\nK=2\r\n", "A", "M", "new");
    row("header without bracket", "[A\r\nK=1\r\n[B]\r\nK=2\r\n", "A", "K", "3");
    row("text after the header", "[A] x\r\nK=1\r\n", "A", "K", "2", false, false);
    row("blank lines", "[A]\r\n\r\nK=1\r\n\r\n[B]\r\nX=2\r\n", "A", "K", "9", false, false);
    row("blanks before a written value", "[A]\r\nK=1\r\n", "A", "K", " \tv ");
    row("missing section", "[A]\r\nK=1\r\n", "B", "K", "new");
    row("empty file", "", db, k, "1");
    row("comment lines", "; not this\r\n[A]\r\n;K=0\r\nK=1\r\n", "A", "K", "2");
    row("UTF-16 with BOM", utf16("[Database]\r\nVeri Tabanı Dosyası=DB\\Ğ.MDB\r\n"), db,
        "Veri Tabanı Dosyası", "DB\\Şİ.MDB");
    row("Turkish names and values",
        ansi("[Database]\r\nVeri Tabanı Dosyası=DB\\ÇAĞRI.MDB\r\n"), db,
        "Veri Tabanı Dosyası", "D:\\Otel Şube\\İŞ.MDB", true);
}

void TestProfileApi::sameAsTheApi()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, turkish);
    QFETCH(bool, sameBytes);
    if (turkish && !m_turkishCodePage)
        QSKIP("the system's ANSI code page is not Windows-1254");

    const QString ours = m_dir.filePath(QStringLiteral("ours.ini"));
    const QString theirs = QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("theirs.ini")));
    writeFile(ours, content);
    writeFile(theirs, content);

    const QString sentinel = QStringLiteral("xyz123");
    wchar_t buffer[2048] = {};
    GetPrivateProfileStringW(wide(section), wide(key), wide(sentinel), buffer, 2048, wide(theirs));
    IniFile file(ours);
    QCOMPARE(file.readString(section, key, sentinel), QString::fromWCharArray(buffer));

    file.writeString(section, key, value);
    QVERIFY(WritePrivateProfileStringW(wide(section), wide(key), wide(value), wide(theirs)));
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wide(theirs)); // flush
    if (sameBytes)
        QCOMPARE(readFile(ours), readFile(theirs));
    // Both files as the hotel system reads them: every section, every line of it.
    const auto asTheApiReads = [](const QString &path) {
        const QString native = QDir::toNativeSeparators(path);
        wchar_t names[4096] = {};
        GetPrivateProfileSectionNamesW(names, 4096, wide(native));
        QStringList sections;
        for (const wchar_t *name = names; *name; name += wcslen(name) + 1) {
            wchar_t lines[4096] = {};
            GetPrivateProfileSectionW(name, lines, 4096, wide(native));
            QStringList entries;
            for (const wchar_t *line = lines; *line; line += wcslen(line) + 1)
                entries.append(QString::fromWCharArray(line));
            sections.append(QString::fromWCharArray(name) + u':' + entries.join(u'|'));
        }
        return sections;
    };
    QCOMPARE(asTheApiReads(ours), asTheApiReads(theirs));
}

QTEST_GUILESS_MAIN(TestProfileApi)
#include "tst_profileapi.moc"
