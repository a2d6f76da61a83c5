// The text checks both HTTP transports share (internal to platform/): which header lines may be
// sent, and the percent-encoding of a URL's bytes. No OS in here.
#pragma once

#include <string>

// A header name and value that cannot break the request: a name without ':' and neither with a
// line break or a NUL, which would let a value inject headers of its own.
bool CabecalhoHttpValido(const std::string& ANome, const std::string& AValor);

// Bytes a URL cannot hold as they are (blanks, controls, non-ASCII, a few reserved marks) are
// percent-encoded; identifiers go into paths unencoded and may carry them.
std::string NormalizarUrl(const std::string& AUrl);

// The error text of a response whose body exceeds THttpCliente::MaxBytesResposta.
std::string MensagemRespostaGrandeDemais(const std::string& AMetodo, const std::string& AUrl);

// The error text of a 407: the proxy wants credentials (or refused ours) and AUrl was not reached.
// AProxy: its "host:port" when known, never more of its address.
std::string MensagemProxyExigeAutenticacao(const std::string& AMetodo, const std::string& AUrl,
                                           const std::string& AProxy);
