// Starting the program anew after an update replaced it on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vostrel::shell {

// The arguments the program was started with, its own name first.
std::vector<std::string> own_arguments();

// The path of the running program as it was when the process started. Read it before anything
// replaces the program: afterwards the kernel's link names the replaced file, not the path.
Result<std::filesystem::path> own_program();

// Starts `program` with `arguments` (the first is the name it sees as its own) and the same
// environment, standard streams and process group, and does not wait for it.
Result<void> start_program(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments);

}  // namespace vostrel::shell
