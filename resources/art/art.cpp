// Intentionally empty: a static library needs a source of its own. The pictures reach the
// programs through the resource objects that qt_add_resources attaches to tocalis_art, which
// are linked whole into whatever links the library, so the static linker cannot drop them.
