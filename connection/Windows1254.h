#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows-1254, the Turkish code page the hotel system writes its settings in. The program
// carries its own table: a Qt built without ICU, as the Windows one is, has no converter for
// it, and the same bytes must read the same on every system.

/// \a bytes as text. The five bytes the code page leaves undefined read as the C1 controls
/// of the same number, as Windows reads them.
QString DecodeWindows1254(QByteArrayView bytes);
/// \a text in Windows-1254; a character the code page lacks becomes '?', as Windows writes it.
QByteArray EncodeWindows1254(QStringView text);
