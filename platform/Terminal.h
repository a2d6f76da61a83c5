// The operator's console: answers typed on standard input (or piped into it), with the echo off
// for a secret, and whether a desktop session exists that could show a browser. Standard input is
// read a byte at a time, so nothing beyond the line taken is consumed: a program may read several
// answers from one pipe. Not thread-safe: one reader at a time.
#pragma once

#include <string>

// True when standard input is a terminal.
bool EntradaEhTerminal();

// Reads one line from standard input into ALinha, without its line end (LF, or CR LF). False at
// the end of input with nothing read. With AEco false and a terminal on standard input, what is
// typed is not shown; the echo comes back before the call returns, on every path.
bool LerLinhaEntrada(std::string& ALinha, bool AEco = true);

// True when a graphical session is at hand, where a browser can be opened: DISPLAY or
// WAYLAND_DISPLAY set on Linux, a visible desktop on Windows.
bool HaSessaoDesktop();
