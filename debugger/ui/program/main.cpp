/*
 * Hands argc and argv to CalcdbgMain, whose result becomes the exit status.
 */
#include "debugger/ui/program/calcdbg_main.h"

int main(int argc, char** argv) { return calcdbg::CalcdbgMain(argc, argv); }
