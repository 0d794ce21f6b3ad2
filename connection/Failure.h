#pragma once

#include <QString>

#include <stdexcept>

/// The program's one failure type: a message meant for the operator or the hotel's IT person,
/// and, where there is more to say, a detail: what was tried and what to do about it.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message, const QString &detail = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_detail(detail)
    {
    }

    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};
