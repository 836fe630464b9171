#pragma once
// A Firebird server (SuperServer) of the tests' own: its configuration, security database, lock
// and temporary files in a temporary folder, listening on 127.0.0.1 and a free port. No system
// service is used or touched.
#include <string>

#include "support/ServidorDeTeste.h"

namespace kiv::teste {

class ServidorFirebird : public ServidorDeTeste {
 public:
  static constexpr const char* kUsuario = "SYSDBA";
  static constexpr const char* kSenha = "Chave-Do-Servidor-FB";

  // Starts the server and waits (bounded) until it accepts connections; throws when it cannot.
  ServidorFirebird();
  // The address of the database file `nome` in the server's folder, as a job names it:
  // "127.0.0.1/<port>:<folder>/<nome>".
  std::string Endereco(const std::string& nome) const;
};

}  // namespace kiv::teste
