// Turns a reserved queue row and its product into the item object that iFood's item ingestion
// takes: which change types travel whole and which partial, the members of each, and which rows
// cannot be sent at all. Pure functions apart from AceitarItem's product read; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "base/Json.h"
#include "catalog_db/FilaCatalogo.h"
#include "catalog_db/uCatalogoBanco.h"

// Which types travel whole (TipoCompleto) belongs to the queue's vocabulary, in FilaCatalogo.h.

// GS1 check of a GTIN-8, -12, -13 or -14 code.
bool GtinValido(const std::string& ACodigo);

// Item acceptance: the product record to send for the row, or nothing when the row cannot be
// sent (AMotivo then holds the rejection message). Reads the product through ABanco.
std::optional<TProdutoCatalogo> AceitarItem(TCatalogoBanco& ABanco, const TFilaCatalogoItem& AItem,
                                            std::string& AMotivo);
// The same for a product read already (an empty record when the ERP has none).
std::optional<TProdutoCatalogo> AceitarItem(const TFilaCatalogoItem& AItem, TProdutoCatalogo AProduto,
                                            std::string& AMotivo);

// The item object for the product and change type, members in the order iFood receives them.
// ACanal is the sales channel of whole records (left out when blank).
TJsonValor MontarItemJson(const TProdutoCatalogo& AProduto, const std::string& ATipo, const std::string& ACanal);

// A currency amount as an item's JSON number: shortest form, at most 15 significant digits.
TJsonValor NumeroItemJson(Currency AValor);
