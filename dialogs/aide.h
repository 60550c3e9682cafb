// The topics of the help file that the program shows by number (0: none).
#pragma once

inline constexpr int kAideAucune = 0;
inline constexpr int kAideMinuterie = 10;
inline constexpr int kAideReveil = 20;
inline constexpr int kAidePreferences = 40;
inline constexpr int kAideEdition = 50;
