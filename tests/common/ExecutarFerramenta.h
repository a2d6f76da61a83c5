// Running a system tool (systemd-analyze, useradd...) from a test and keeping what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs AArgumentos (found on PATH) with stdout and stderr into ASaida; its exit code, 128 plus the
// signal that ended it, or -1 when the program does not exist.
int ExecutarFerramenta(std::vector<std::string> AArgumentos, const std::filesystem::path& ASaida);
