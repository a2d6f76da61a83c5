// Running a system tool from a test and keeping what it printed. Linux only. Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs AArgumentos (the program found on PATH) with stdout and stderr into the file ASaida; its
// exit code (128 + the signal when a signal ended it), or -1 when the program does not exist.
// Raises EOSError when it cannot be started for another reason.
int ExecutarPrograma(std::vector<std::string> AArgumentos, const std::filesystem::path& ASaida);
