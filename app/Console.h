#pragma once

#include <QString>

/// The console the program was started from, for the rehearsal's lines. A program of the
/// Windows GUI subsystem gets none of its own: it attaches to its parent's, or writes where
/// its output was redirected.
class Console
{
public:
    Console();

    /// Writes \a line and a line end, in the console's own characters or, redirected, in UTF-8.
    void print(const QString &line);
};
