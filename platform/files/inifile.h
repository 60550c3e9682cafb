// Private profile files with the Windows semantics: sections and keys match without regard
// to case, lines end in CRLF, LF or CR, a leading byte-order mark, blanks around names and
// values are ignored. A file that is UTF-16 with its mark is read and written as UTF-16;
// any other file as bytes, so that a file that is not text still takes our lines and keeps
// its own. The text is split once into lines tagged with their section; reads look there,
// changes are made there, and the lines joined again replace the file in one rename (over
// the file that was found, keeping its mode), untouched lines byte for byte. Only a regular
// file is read, and a link only when it is the user's own (OwnLinkTarget): it is read and
// written through. A read-only file, an unwritable directory, or a directory or FIFO in the
// file's place raises EIniFileError "Ne peut écrire dans <path>".
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// Values are read through a buffer of 255 characters: 254 and a terminator.
inline constexpr qsizetype kValueBuffer = 254;
inline constexpr qsizetype kWholeValue = -1;

// Read once, at the first read; written once, by UpdateFile, which makes the changes kept
// until then, in order, to the file as it is at that moment.
class TMemIniFile {
public:
    explicit TMemIniFile(const QString& fileName);
    ~TMemIniFile();

    const QString& FileName() const { return fileName_; }

    // At most `limit` characters (kWholeValue: no limit). Bytes that are not UTF-8 come back
    // as names.h carries them, so that a file name in a value keeps its bytes.
    QString ReadString(const QString& section, const QString& ident, const QString& def,
                       qsizetype limit = kValueBuffer) const;
    // Decimal, or hexadecimal after "$" or "0x" (any case); anything else gives def.
    std::int32_t ReadInteger(const QString& section, const QString& ident, std::int32_t def) const;
    // ReadInteger(section, ident, def ? 1 : 0) != 0.
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    // Something stands under the file's name that reads found unreadable (a FIFO, a
    // directory, a link not followed, no permission): reads gave the defaults.
    bool Unreadable() const;

    // A name or value that would break the file raises EIniFileError at once.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, std::int32_t value);
    void WriteBool(const QString& section, const QString& ident, bool value);  // "1" / "0"
    // Every section of that name: a stale duplicate would shadow the keys written later.
    void EraseSection(const QString& section);

    // Raises EIniFileError, the file untouched and the changes kept, when it cannot be
    // written. Afterwards reads see the file anew.
    void UpdateFile();

private:
    struct Change;
    class Text;
    const Text& Read() const;

    QString fileName_;
    std::vector<Change> changes_;
    mutable std::unique_ptr<Text> read_;
    mutable bool unreadable_ = false;
};

// Each call a read of the file, or a change and its replace.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName) : fileName_(fileName) {}
    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) const
    {
        return TMemIniFile(fileName_).ReadString(section, ident, def);
    }
    std::int32_t ReadInteger(const QString& section, const QString& ident, std::int32_t def) const
    {
        return TMemIniFile(fileName_).ReadInteger(section, ident, def);
    }
    bool ReadBool(const QString& section, const QString& ident, bool def) const
    {
        return TMemIniFile(fileName_).ReadBool(section, ident, def);
    }
    void WriteString(const QString& section, const QString& ident, const QString& value)
    {
        Change([&](TMemIniFile& ini) { ini.WriteString(section, ident, value); });
    }
    void WriteInteger(const QString& section, const QString& ident, std::int32_t value)
    {
        Change([&](TMemIniFile& ini) { ini.WriteInteger(section, ident, value); });
    }
    void WriteBool(const QString& section, const QString& ident, bool value)
    {
        Change([&](TMemIniFile& ini) { ini.WriteBool(section, ident, value); });
    }
    void EraseSection(const QString& section)
    {
        Change([&](TMemIniFile& ini) { ini.EraseSection(section); });
    }

private:
    template <class F>
    void Change(F change)
    {
        TMemIniFile ini(fileName_);
        change(ini);
        ini.UpdateFile();
    }
    QString fileName_;
};

}  // namespace platform
