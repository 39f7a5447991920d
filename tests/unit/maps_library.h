// Whether this process has a library mapped, by the start of its file name ("libcurl.so"
// finds libcurl.so.4): the tests of the libraries loaded at their first use check with it that
// nothing loaded them before.
#pragma once

#include <fstream>
#include <string>

inline bool maps_library(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with("/" + name) || line.find("/" + name + ".") != std::string::npos) {
      return true;
    }
  }
  return false;
}
