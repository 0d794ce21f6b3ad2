#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

/// A Windows private-profile file, read and written the way the hotel system's own tools do:
/// names match without regard to case, the first matching section and key win, and a write
/// changes only the bytes of the key it writes.
class IniFile
{
public:
    enum class Encoding { Windows1254, Utf8, Utf16LE, Utf16BE };

    /// Reads the file at \a path; a missing file reads as empty. Throws Failure when the file
    /// exists but cannot be read, or not as text of one encoding from its first byte to its
    /// last, and, before reading it, when it is larger than MaxFileSize.
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    Encoding encoding() const { return m_encoding; }

    /// The value of \a key in \a section, or \a defaultValue when there is none.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;

    /// Sets \a key in \a section and replaces the file on disk atomically.
    /// Throws Failure("Unable to write to <path>") when the file or its directory cannot be
    /// written; the file is then unchanged.
    void writeString(const QString &section, const QString &key, const QString &value);

    static constexpr int MaxValueLength = 2047;
    /// A hotel's settings file holds a few kilobytes; one of gigabytes is no settings file, and
    /// reading it would take the program's memory.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

private:
    struct Line
    {
        qsizetype start = 0;
        qsizetype contentEnd = 0; // where the line's end characters begin
        qsizetype end = 0; // past the line's end characters
        QString text;
    };
    struct Found
    {
        int section = -1; // index of the section's header line
        int key = -1; // index of the key's line
        int lastLine = -1; // index of the section's last line that is not blank
    };

    void parse();
    void refuseUnreadable(const QString &why) const;
    Found find(const QString &section, const QString &key) const;
    QByteArray encode(const QString &text) const;
    void save(const QByteArray &bytes) const;

    QString m_path;
    QByteArray m_bytes;
    Encoding m_encoding = Encoding::Windows1254;
    QVector<Line> m_lines;
};
