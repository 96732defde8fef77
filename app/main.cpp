/*
 * Desktop entry point: the process exit code is RunGame's result.
 */
#include "app/game.h"

int main(int argc, char** argv) { return RunGame(argc, argv); }
