// Asks the desktop to show a web address in the default browser. Thread-safe.
#pragma once

#include <string>

// Only http:// and https:// addresses (letter case ignored) are passed on; anything else is
// dropped. Returns at once without waiting for the browser; the outcome is not reported.
void AbrirUrl(const std::string& AUrl);
