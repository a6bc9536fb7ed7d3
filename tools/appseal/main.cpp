/*
 * Passes the arguments after the program name to RunAppseal and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/appseal/appseal_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = appseal::RunAppseal(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
