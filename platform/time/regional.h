// Regional settings, read once from the process locale; tests set them explicitly.
#pragma once

#include <QChar>
#include <QString>

#include "platform/seam.h"

namespace platform {

struct RegionalSettings {
    QChar TimeSeparator = u':';
    QChar DecimalSeparator = u'.';
    QString LongTimeFormat = QStringLiteral("hh:mm:ss");
};

// The settings in force. The first call reads them from the locale (ReadRegionalSettings).
const RegionalSettings& Regional();

// Replaces the settings in force (tests, or a program that wants to re-read them).
void SetRegional(const RegionalSettings& settings);
using ScopedRegional = ScopedSeam<&Regional, &SetRegional>;

// What the system locale gives; ":", "." and "hh:mm:ss" where it gives none.
RegionalSettings ReadRegionalSettings();

}  // namespace platform
