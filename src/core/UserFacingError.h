#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quillo {

// The base of the exceptions that carry a text for the user: text() as given, what() the same
// text in UTF-8. Derived types add their kind and payload. Copyable; any thread.
class UserFacingError : public std::exception
{
public:
    explicit UserFacingError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString())
    {}

    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

} // namespace quillo
