// The Firebird access layer's error that an action raises, for tests that check its kind and
// message.
#pragma once

#include "catalog_db/firebird/FbErros.h"
#include "common/CapturaErro.h"

// The EFirebirdError that AAcao raises; fails the test (and returns an empty one) when none is raised.
template <class F>
EFirebirdError ErroDe(F&& AAcao) {
    return ErroDe<EFirebirdError>(AAcao, EFirebirdError("", TFbTipoErro::Outro));
}
