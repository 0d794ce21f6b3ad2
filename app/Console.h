#pragma once

#include <QString>

#include <cstdio>

/// The console the program was started from, for the rehearsal's lines. A program of the
/// Windows GUI subsystem gets none of its own: it attaches to its parent's, or writes where
/// its output was redirected.
class Console
{
public:
    Console();

    /// Writes \a line and a line end, in the console's own characters or, redirected, in UTF-8.
    void print(const QString &line);
    /// The same on the error stream.
    void error(const QString &line);

private:
    static void write(std::FILE *stream, const QString &line);
};
