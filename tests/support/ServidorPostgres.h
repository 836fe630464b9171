#pragma once
// A PostgreSQL server of the tests' own: a cluster made by initdb in a temporary folder and run,
// as an unprivileged user (PostgreSQL refuses root), on 127.0.0.1 and a free port, with password
// logins only. Reached through psqlODBC with a connection string of its own; no system service
// or default cluster is used or touched.
#include <string>

#include "support/ServidorDeTeste.h"

namespace kiv::teste {

class ServidorPostgres : public ServidorDeTeste {
 public:
  static constexpr const char* kUsuario = "kiv";
  static constexpr const char* kSenha = "Chave-Do-Servidor-PG";
  static constexpr const char* kBanco = "postgres";

  // Makes the cluster, starts the server and waits (bounded) until it accepts connections;
  // throws when it cannot.
  ServidorPostgres();
  // The ODBC connection string for psqlODBC's `driver` ("PostgreSQL Unicode" or "PostgreSQL
  // ANSI"), with `extra` ("Key=value;" pairs) at its end.
  std::string Cadeia(const std::string& driver, const std::string& senha = kSenha,
                     const std::string& extra = "") const;
  // Derrubar is an immediate shutdown: every session is cut.
};

}  // namespace kiv::teste
