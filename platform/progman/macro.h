// Program Manager's execute macros: "[Name(arg,arg,...)]", several in a row allowed, blanks
// and line ends between them. An argument in double quotes may hold commas and parentheses
// ("" inside stands for one quote); an argument not in quotes is taken as it stands.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace progman {

struct MacroCommand {
    QString name;  // as written; compared without regard to case
    QStringList args;
};

// The commands of `text`, or nullopt when it is not a well-formed sequence of macros.
// Trailing zero bytes and blanks are ignored.
std::optional<QList<MacroCommand>> ParseMacros(const QString& text);

}  // namespace progman
