// Whether an address names this machine's loopback interface, in the plain forms the service
// accepts: 127.x.y.z (decimal parts, no leading zeros), [::1] and localhost. Other spellings
// (127.1, 0x7f.0.0.1, a trailing dot) count as not loopback. Pure functions; thread-safe.
#pragma once

#include <string_view>

bool HostLoopback(std::string_view AHost);

// The host of an http:// or https:// URL (after any "user@", "[...]" kept for IPv6) is loopback.
bool UrlDeLoopback(std::string_view AUrl);
