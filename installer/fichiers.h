// Fichiers: the installer's file and directory routines. Each takes DOS paths (such as
// "C:\TOCALIS\TOCALIS.EXE" or "A:TOCALIS.EXE"), does one operation with the platform's DOS
// file services and answers with a small code that the caller tests. Files are opened
// read-and-write, so a read-only file or a directory counts as absent; the files of the
// disk, which are only read, are opened for reading (Ouverture::Lecture), so a read-only
// copy of the disk installs. A file that cannot be closed raises platform::EInOutError.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <cstdint>

// The installer's traces (tocalis.installer): what a step dropped without telling the user,
// quiet unless the logging rules turn its warnings on.
Q_DECLARE_LOGGING_CATEGORY(lcInstaller)

// 0 directory made (writable by its owner alone); 1 not made (exists, parent missing,
// medium refuses...).
std::int16_t CreerRepertoire(const QString& path);

// 0 directory removed; 1 not removed.
std::int16_t SupprimerRepertoire(const QString& path);

enum class Ouverture { LectureEcriture, Lecture };

// 1 the file can be opened read-and-write (`ouverture` Lecture: for reading); 0 otherwise.
std::int16_t FichierExiste(const QString& fileName,
                           Ouverture ouverture = Ouverture::LectureEcriture);

// Size in bytes; -1 FichierExiste gives 0; -2 the file cannot be opened or measured.
std::int32_t TailleFichier(const QString& fileName,
                           Ouverture ouverture = Ouverture::LectureEcriture);

// 0 deleted; 1 FichierExiste gives 0, nothing attempted; 2 the delete failed.
std::int16_t SupprimerFichier(const QString& fileName);

// SupprimerFichier on every entry of directory + "\*.*" (no trailing backslash); the
// result of the last entry visited, or 2 when the search finds nothing or fails.
std::int16_t ViderRepertoire(const QString& directory);

// The extension of a path as it is compared: from the last "." after the last "\" or ":",
// dot included, letters a to z in upper case; empty when there is none.
QString ExtensionMajuscule(const QString& path);

// Sets `attributes` on every entry of `directory` whose upper-case extension equals
// `extension` (written upper case with its dot, such as ".OPT"), or on every entry for
// ".*". 2 when the search finds nothing or fails; 0 otherwise.
std::int16_t ChangerAttributs(const QString& directory, const QString& extension,
                              std::uint16_t attributes);

// 0 copied; 1 target exists and overwrite is false; 2 source cannot be opened for reading;
// 3 target cannot be created or replaced (also when it is the source itself, read-only, a
// directory or a link); 4 a read failed; 5 a write failed or stored fewer bytes than read
// (a full disk). The copy is written beside the target and put in its place whole, so a
// running program is replaced like any other file, and a failed copy leaves the target as
// it was.
std::int16_t CopierFichier(const QString& source, const QString& target, bool overwrite);

// Takes away the copies that an INSTALL killed while copying left in `directory`.
void SupprimerProvisoires(const QString& directory);

// The whole file, opened for reading; empty when it cannot be read.
QByteArray LireFichier(const QString& fileName);

// Whether an existing install directory may be used: 0 it is missing, is not a directory,
// or is a directory of the user's own that only the user may write; 1 it is a symbolic
// link; 2 another user owns it or others may write it.
std::int16_t ControlerRepertoire(const QString& path);
