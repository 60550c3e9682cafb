// Private profile files with the Windows semantics: sections and keys match without regard
// to case, CRLF or LF, a leading byte-order mark, blanks around names and values are
// ignored. Every write rereads the file and replaces it atomically (temporary file, then a
// rename over the file that was found, keeping its mode); lines it does not touch survive
// as they were. A read-only file or an unwritable directory raises EIniFileError
// "Ne peut écrire dans <path>".
#pragma once

#include <QString>
#include <cstdint>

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

}  // namespace platform
