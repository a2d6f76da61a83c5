// Whole-BLOB reads and writes within a transaction. Internal to the access layer.
#pragma once

#include <firebird/Interface.h>

#include <string>
#include <string_view>

#include "catalog_db/firebird/FbBiblioteca.h"

// The subtype of BLOB SUB_TYPE TEXT: text in a character set, converted like any other text.
const int kSubtipoTextoFb = 1;

// The bytes of the BLOB AId. Raises EFirebirdError.
std::string LerBlobFb(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                      Firebird::ITransaction* ATransacao, ISC_QUAD AId);
// A new BLOB holding ABytes (empty: a BLOB of length 0); its id. Raises EFirebirdError.
ISC_QUAD GravarBlobFb(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                      Firebird::ITransaction* ATransacao, std::string_view ABytes);
