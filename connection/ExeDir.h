#pragma once

#include <QString>

/// The directory the program runs from, where the hotel system's settings file and database
/// live; it ends in a directory separator.
QString ExeDir();

/// Makes ExeDir() return \a dir instead; an empty text goes back to the executable's own
/// directory, and makes that the current directory. Meant for tests and benchmarks only.
void SetExeDirForTests(const QString &dir);

/// The file named \a fileName in \a dir. On systems whose file names are case-sensitive an
/// existing file whose name differs only in case is found too, since files copied from Windows
/// often arrive in capitals. When there is none, the path with \a fileName as given.
QString FindFileIgnoringCase(const QString &dir, const QString &fileName);
