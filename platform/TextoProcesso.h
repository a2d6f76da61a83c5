// How the C library of this process reads and writes multibyte text. Every text in this program is
// UTF-8; the Firebird client converts a database path to and from the process's character type,
// which is plain ASCII in the "C" locale a program starts in, so a path with accents fails there.
#pragma once

// Makes the character type UTF-8 (LC_CTYPE only: numbers keep the "C" format). Call first thing
// in main, before any thread exists; setlocale is not thread-safe. Windows: nothing to do, its
// calls take UTF-16 and the database path goes as UTF-8 explicitly.
void AdotarTextoUtf8() noexcept;
