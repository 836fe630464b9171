#include "support/ServidorPostgres.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace kiv::teste {
namespace {

namespace fs = std::filesystem;

// The server programs of the newest PostgreSQL installed (/usr/lib/postgresql/<version>/bin).
fs::path Programas() {
  fs::path melhor;
  int versao = -1;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos || !fs::exists(e.path() / "bin" / "initdb")) continue;
    if (std::stoi(nome) > versao) {
      versao = std::stoi(nome);
      melhor = e.path() / "bin";
    }
  }
  if (versao < 0) throw std::runtime_error("PostgreSQL's server programs are not installed (scripts/install-deps.sh)");
  return melhor;
}

// The user the cluster belongs to: PostgreSQL's own when its packages made one.
std::string Usuario() {
  uid_t uid;
  gid_t gid;
  try {
    UsuarioDoSistema("postgres", uid, gid);
    return "postgres";
  } catch (const std::exception&) {
    return "nobody";
  }
}

}  // namespace

// A fast shutdown (SIGINT) ends the sessions still open and stops cleanly; an immediate one
// (SIGQUIT) also ends the server's sessions.
ServidorPostgres::ServidorPostgres() : ServidorDeTeste(SIGINT, std::chrono::seconds(15), SIGQUIT) {
  const fs::path bin = Programas();
  const std::string usuario = Usuario();
  uid_t uid;
  gid_t gid;
  UsuarioDoSistema(usuario, uid, gid);
  // The user must reach its folder inside the test's temporary one.
  chmod(Pasta().Caminho().c_str(), 0755);
  const std::string pasta = Pasta() / "pg";
  fs::create_directory(pasta);
  EscreverArquivo(pasta + "/senha", std::string(kSenha) + "\n");
  for (const std::string& p : {pasta, pasta + "/senha"})
    if (chown(p.c_str(), uid, gid) != 0) throw std::runtime_error("cannot give " + p + " to " + usuario);

  Programa initdb;
  initdb.argumentos = {(bin / "initdb").string(), "-D", pasta + "/dados", "-U", kUsuario, "--pwfile=" + pasta + "/senha",
                       "-E", "UTF8", "--locale=C", "-A", "scram-sha-256", "--no-sync", "--no-instructions"};
  initdb.usuario = usuario;
  initdb.pasta = pasta;
  initdb.saida = Pasta() / "initdb.log";
  if (RodarAteOFim(initdb, std::chrono::seconds(120)) != 0)
    throw std::runtime_error("initdb failed: " + LerArquivo(Pasta() / "initdb.log"));

  Programa servidor;
  servidor.argumentos = {(bin / "postgres").string(), "-D", pasta + "/dados", "-p", std::to_string(Porta()),
                         "-c", "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=",
                         "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"};
  servidor.usuario = usuario;
  servidor.pasta = pasta;
  servidor.saida = Pasta() / "postgres.log";
  // The port opens before the server takes sessions; it says when it does.
  Iniciar(servidor, "PostgreSQL", [&](Processo& p) {
    return EsperarTexto(servidor.saida, "ready to accept connections", p, std::chrono::seconds(60));
  });
}

std::string ServidorPostgres::Cadeia(const std::string& driver, const std::string& senha,
                                     const std::string& extra) const {
  return "DRIVER={" + driver + "};SERVER=127.0.0.1;PORT=" + std::to_string(Porta()) + ";DATABASE=" + kBanco +
         ";UID=" + kUsuario + ";PWD=" + senha + ";SSLMode=disable;" + extra;
}

}  // namespace kiv::teste
