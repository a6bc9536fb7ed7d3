#pragma once
// The program's entry, kept out of main.cpp so tests can run it in process.
namespace calcdbg {

// The registration switches are carried out before any display is opened, so
// they work on a machine with no window system at all.
int CalcdbgMain(int argc, char** argv);

}  // namespace calcdbg
