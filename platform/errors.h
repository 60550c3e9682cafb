// The platform's exceptions. Guarded blocks above the platform catch these by kind,
// and the application's error box shows Message().
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that is not a valid number, time or date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A floating-point value that cannot be turned into an integer (not finite, out of range).
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

// A profile file that cannot be written.
class EIniFileError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace platform
