#pragma once
// The Firebird driver of the connection object ("DevartInterBase"), over the client API: a file
// path opens the database embedded, with no server; "host:path" or "host/port:path" goes to one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Firebird.h"
#include "db/TConexao.h"

namespace kiv::db {

struct ParametrosFirebird {
  std::string banco;  // the whole address: a file path, or "host[/port]:path"
  std::string usuario;
  std::string senha;
  std::string papel;                      // role; empty for none
  // Connection character set. "NONE" hands every column over in its own declared set, which the
  // reader converts; any other set has the server convert every column to it.
  std::string conjuntoCaracteres = "UTF8";
  int dialeto = 3;
  unsigned tempoLoginSegundos = kTempoLoginSegundos;
  bool esperarBloqueios = true;           // wait on locks instead of failing at once
  bool leituraConfirmada = true;          // read committed; false: snapshot
};

// The settings of a connection object whose DriverName is "DevartInterBase", from its lines:
// "UseUnicode=False" asks for the character set NONE.
ParametrosFirebird ParametrosFirebirdDe(const TConexao& conexao);

// A Firebird attachment. Each statement runs in a transaction of its own, committed when the
// statement has been read to its end.
class SessaoFirebird final : public Sessao {
 public:
  // Attaches to the database; throws ErroBanco with the status vector's message.
  static std::unique_ptr<SessaoFirebird> Abrir(const ParametrosFirebird& parametros);

  // Detaches, stop signals held back meanwhile.
  ~SessaoFirebird() override;

  void Executar(const std::string& sql) override;
  Conjunto Consultar(const std::string& sql) override;

 private:
  // The test support creates scratch databases and fills them with bound parameters.
  friend struct AcessoTesteFirebird;
  // A connection's parameter block, begun with the user and the password.
  static std::string DpbDoUsuario(const ParametrosFirebird& parametros);
  explicit SessaoFirebird(const ParametrosFirebird& parametros);
  firebird::Transacao Iniciar();
  void Confirmar(firebird::Transacao& transacao);
  firebird::Comando Preparar(firebird::Transacao& transacao, const std::string& sql, XSQLDA* saida);

  ParametrosFirebird parametros_;
  std::vector<std::string> segredos_;
  firebird::Banco banco_;
};

}  // namespace kiv::db
