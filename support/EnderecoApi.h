// The rule for addresses of the iFood API that may carry the bearer token: https to any host, or
// http only to a loopback host (127.0.0.0/8, [::1], localhost), with no user or password in them.
// The service's own setting is held to a narrower one: whoever may edit its ini file must not be
// able to send the store's client secret and refresh token to a server of their choosing.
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

// The service's rule: ValidarEnderecoBaseApi, and then only https to ifood.com.br or a name under
// it (whole labels), or a loopback host (the local simulator, tests). A host application using
// TVeltoIfood chooses its own address and keeps the wider rule. Raises Exception naming ANome.
std::string ValidarEnderecoBaseServico(std::string_view AEndereco, const std::string& ANome);
