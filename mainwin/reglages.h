// The settings file Tocalis.ini: one table of the sections, keys and defaults it holds,
// read at creation and written at close through the two routines below.
#pragma once

#include "timing/uchrono1.h"

#include <QString>
#include <array>

struct Reglage {
    const char* section;
    const char* cle;
    bool defaut;
    bool Tchrono1::*propriete;
};

// In the order they are read and written.
inline constexpr std::array<Reglage, 4> kReglages{{
    {"Preferences", "Son_Haut-Parleur", true, &Tchrono1::SonHP},
    {"Preferences", "Son_Carte_Sonore", false, &Tchrono1::SonSB},
    {"Preferences", "Son_Continu", false, &Tchrono1::SonContinu},
    {"Minuterie", "RepetMinuterie", false, &Tchrono1::RepetMinut},
}};

// "Tocalis.ini" in `programDir`, found whatever the case of its name (of two, the one of
// exactly that name); "TOCALIS.INI", the installation set's name, when there is none.
QString CheminReglages(const QString& programDir);

// Missing file, section, key or unreadable value: the default of the table.
void LitReglages(const QString& path, Tchrono1& chrono);

// Erases the sections of the table (other keys in them go; other sections stay), then
// writes every key as "1" or "0", all in one replace of the file. Throws
// platform::EIniFileError, the file untouched, when it cannot be written.
void EcritReglages(const QString& path, const Tchrono1& chrono);
