/*
 * Passes the process arguments to CalcdbgMain and returns its result.
 */
#include "debugger/ui/calcdbg_main.h"

int main(int argc, char** argv) { return calcdbg::CalcdbgMain(argc, argv); }
