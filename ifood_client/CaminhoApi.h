// Identifiers placed in the paths of Merchant API requests. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

// An identifier as exactly one path segment. Ids as iFood issues them (UUIDs, digits, letters,
// "-", "_", ".", "~") pass unchanged; any other byte (blank, "/", "?", "#", "%", control
// characters, UTF-8) is percent-encoded with upper-case hex, and a segment made only of dots has
// them encoded too, so that an id taken from outside can neither add segments, climb with "..",
// nor start a query or fragment. The server decodes the segment back to the id as passed. Empty
// gives empty (an empty segment).
std::string SegmentoCaminho(std::string_view AId);

// "/picking/v1.0/orders/" and the order id as one segment: the base of the separation calls and
// of the order item edits.
std::string CaminhoPicking(std::string_view AOrderID);
