// The platform's exceptions. Guarded blocks above the platform catch these by kind,
// and the application's error box shows Message().
//
// How the platform reports errors, one rule for all of it:
// - It throws a platform::Exception (below, and EInOutError in dos/inouterror.h) only where
//   the system it stands for raised one: a text that is no time or number, a value that
//   fits no integer, a profile file that cannot be written, a file that cannot be closed.
// - Everything else returns what the caller must look at: the DOS codes (DosStatus and
//   DosResult, [[nodiscard]]), LoadLibrary's handle or code below 32, bool for a program
//   started, a link opened, a help viewer shown; a modal result for a box.
// - It shows a box only as a service of its own (MessageDlg, WinHelp's missing viewer,
//   Guarded's error box), and leaves the reason of a soft failure in its trace category
//   (logging.h). It never writes to the standard streams itself.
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
