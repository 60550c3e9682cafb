// The platform's input/output error, raised where a DOS failure is not turned into a code
// (a file that cannot be closed).
#pragma once

#include "platform/errors.h"

namespace platform {

class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode)
        : Exception(QStringLiteral("Erreur d'E/S %1").arg(errorCode)), errorCode_(errorCode)
    {
    }
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

}  // namespace platform
