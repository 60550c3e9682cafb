// Private profile files with the Windows semantics: sections and keys match without regard
// to case, lines end in CRLF, LF or CR, a leading byte-order mark, blanks around names and
// values are ignored. A file marked as UTF-16 is read and written as UTF-16. Every write
// rereads the file and replaces it atomically (temporary file, then a rename over the file
// that was found, keeping its mode); lines it does not touch survive as they were. A
// read-only file, an unwritable directory or a file whose encoding cannot be kept raises
// EIniFileError "Ne peut écrire dans <path>".
#pragma once

#include "platform/files/profiletext.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    // The path as given.
    const QString& FileName() const { return fileName_; }

    // Values are read through a buffer of 255 characters (254 characters and a terminator).
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // Decimal, or hexadecimal after "$" or "0x" (any case); anything else gives def.
    std::int32_t ReadInteger(const QString& section, const QString& ident, std::int32_t def) const;
    // ReadInteger(section, ident, def ? 1 : 0) != 0.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, std::int32_t value);
    void WriteBool(const QString& section, const QString& ident, bool value);  // "1" / "0"
    void EraseSection(const QString& section);

private:
    QString fileName_;
};

// A profile file read once and written once: reads come from the text read at the first
// of them, with this object's own changes; the changes are kept here until UpdateFile
// makes them all, in order, to the file as it is then, in one replace. So the file on disk
// is always either the old one or the new one, and a file of any size is read and written
// once whatever the number of keys.
class TMemIniFile {
public:
    explicit TMemIniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    std::int32_t ReadInteger(const QString& section, const QString& ident, std::int32_t def) const;
    bool ReadBool(const QString& section, const QString& ident, bool def) const;

    // A name or value that would break the file raises EIniFileError at once.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, std::int32_t value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void EraseSection(const QString& section);

    // Raises EIniFileError, the file untouched and the changes kept, when it cannot be
    // written. Afterwards reads see the file anew.
    void UpdateFile();

private:
    QString fileName_;
    mutable std::optional<QByteArray> body_;  // read at the first read
    profile::Changes changes_;
};

}  // namespace platform
