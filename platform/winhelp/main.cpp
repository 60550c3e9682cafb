/*
 * Hands the command line to winhelp::Main and returns its exit code.
 */
#include "platform/winhelp/program.h"

int main(int argc, char** argv) { return winhelp::Main(argc, argv); }
