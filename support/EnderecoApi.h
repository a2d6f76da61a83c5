// The rule for addresses of the iFood API that may carry the bearer token: https to any host, or
// http only to a loopback host (127.0.0.0/8, [::1], localhost), with no user or password in them.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

// Why the address may not be used, or empty when it may. ASoOrigem: only scheme, host, port and
// path (a base address); otherwise a query and a fragment may follow.
std::string MotivoEnderecoApiRecusado(std::string_view AUrl, bool ASoOrigem);

// A base address checked under the rule and returned without trailing "/"; empty gives empty.
// Raises Exception naming ANome (the setting or property) and the address otherwise.
std::string ValidarEnderecoBaseApi(std::string_view AEndereco, const std::string& ANome);
