// WINHELP <file> [<context>]: shows a help file at its contents or at one topic, in the
// viewer already open on that file when there is one (see instance.h); this process then
// ends at once. Exit code 1 when the file cannot be opened (the user has been told in a box).
// Apart from main() so that a test can build the program with its own box hook.
#pragma once

namespace winhelp {

int Main(int argc, char** argv);

}  // namespace winhelp
