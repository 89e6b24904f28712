#pragma once

#include <QString>
#include <stdexcept>

namespace morvane {

// The one error type of the program's own layers: it carries the text the user sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace morvane
