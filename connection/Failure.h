#pragma once

#include <QString>

#include <stdexcept>

/// The program's one failure type: a message meant for the operator or the hotel's IT person.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }

    QString message() const { return m_message; }

private:
    QString m_message;
};
