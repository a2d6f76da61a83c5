/*
 * Copies a whole BLOB between the database and a string, in pieces of at most kSegmento bytes.
 * Both functions work inside ChamarFb with a status that throws, and keep the open handle in a
 * TBlobAberto. The normal path ends with Fechar; if a call throws earlier, the destructor disposes
 * of the handle.
 */
#include "catalog_db/firebird/FbBlob.h"

#include <algorithm>

#include "catalog_db/firebird/FbStatus.h"

namespace {

// Segments are at most 64 KB - 1 bytes; 32 KB keeps the buffer on the stack small.
const unsigned kSegmento = 32768;

// Owns an open BLOB; cancels (for a new one) or closes it unless Fechar succeeded.
class TBlobAberto {
public:
    TBlobAberto(TFbBiblioteca& ABiblioteca, Firebird::IBlob* ABlob, bool ANovo)
        : FBiblioteca(ABiblioteca), FBlob(ABlob), FNovo(ANovo) {}
    ~TBlobAberto() {
        if (FBlob == nullptr) return;
        bool ok = TentarFb(FBiblioteca, [&](Firebird::CheckStatusWrapper* s) {
            if (FNovo)
                FBlob->cancel(s);
            else
                FBlob->close(s);
        });
        // A successful cancel or close also gives up the reference; after a failure it is still
        // held and must be released here.
        if (!ok) FBlob->release();
    }
    TBlobAberto(const TBlobAberto&) = delete;
    TBlobAberto& operator=(const TBlobAberto&) = delete;
    Firebird::IBlob* operator->() const { return FBlob; }
    void Fechar(Firebird::ThrowStatusWrapper* s) {
        // If close throws, FBlob is still set and the destructor deals with the handle.
        FBlob->close(s);
        FBlob = nullptr;
    }

private:
    TFbBiblioteca& FBiblioteca;
    Firebird::IBlob* FBlob;
    bool FNovo;
};

}  // namespace

std::string LerBlobFb(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                      Firebird::ITransaction* ATransacao, ISC_QUAD AId) {
    return ChamarFb(ABiblioteca, ALatin1, [&](Firebird::ThrowStatusWrapper* s) {
        TBlobAberto blob(ABiblioteca, AAnexo->openBlob(s, ATransacao, &AId, 0, nullptr), false);
        std::string bytes;
        char parte[kSegmento];
        for (;;) {
            unsigned lidos = 0;
            // A segment longer than the buffer comes in parts: 40000 bytes arrive as 32768 and
            // then 7232, joined without a gap.
            int resultado = blob->getSegment(s, sizeof parte, parte, &lidos);
            if (resultado == Firebird::IStatus::RESULT_NO_DATA) break;
            bytes.append(parte, lidos);  // RESULT_OK or RESULT_SEGMENT (a segment continued)
        }
        blob.Fechar(s);
        return bytes;
    });
}

ISC_QUAD GravarBlobFb(TFbBiblioteca& ABiblioteca, bool ALatin1, Firebird::IAttachment* AAnexo,
                      Firebird::ITransaction* ATransacao, std::string_view ABytes) {
    return ChamarFb(ABiblioteca, ALatin1, [&](Firebird::ThrowStatusWrapper* s) {
        ISC_QUAD id{};
        TBlobAberto blob(ABiblioteca, AAnexo->createBlob(s, ATransacao, &id, 0, nullptr), true);
        // For example, 70000 bytes go out as 32768, 32768 and 4464. Empty input skips the loop and
        // leaves a BLOB of length 0.
        for (size_t inicio = 0; inicio < ABytes.size(); inicio += kSegmento) {
            size_t tamanho = std::min<size_t>(kSegmento, ABytes.size() - inicio);
            blob->putSegment(s, static_cast<unsigned>(tamanho), ABytes.data() + inicio);
        }
        blob.Fechar(s);
        return id;
    });
}
