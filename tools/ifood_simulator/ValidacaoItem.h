// The checks the item ingestion applies to each item of a batch. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"

// One reason an item was refused.
struct TErroItem {
    size_t Indice = 0;    // position of the item in the batch, from 0
    std::string Barcode;  // as sent, when it was a string
    std::string Campo;    // the member at fault ("barcode", "prices.price", ...); empty for the item itself
    std::string Mensagem;
};

// GS1 check digit of GTIN-8, -12, -13 and -14: digits only, not all zeros, last digit matching.
bool GtinValido(std::string_view ACodigo);

// The faults of one item. ACompleto: a full record (POST), which must carry "name" and "prices";
// a partial update (PATCH) must only have valid values in the members it does carry.
std::vector<TErroItem> ValidarItem(const TJsonValor& AItem, size_t AIndice, bool ACompleto);

// The item AAtual with the members of AMudanca laid over it: a member present in both takes the
// new value in its old place; new members go to the end. The first of duplicate names counts.
TJsonValor MesclarItem(const TJsonValor& AAtual, const TJsonValor& AMudanca);
