#include "support/ServidorFirebird.h"

#include <dlfcn.h>
#include <ibase.h>
#include <signal.h>

#include <filesystem>
#include <stdexcept>

namespace kiv::teste {
namespace {

namespace fs = std::filesystem;

// The folder of the installed engine (plugins, character sets, messages): "firebird/3.0" beside
// the client library, as Debian lays it out.
fs::path RaizDoFirebird() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&isc_attach_database), &info) && info.dli_fname) {
    const fs::path raiz = fs::path(info.dli_fname).parent_path() / "firebird" / "3.0";
    if (fs::exists(raiz / "firebird.msg")) return raiz;
  }
  throw std::runtime_error("the Firebird engine folder is not beside libfbclient");
}

}  // namespace

ServidorFirebird::ServidorFirebird() : ServidorDeTeste(SIGTERM, std::chrono::seconds(10), SIGKILL) {
  const fs::path raiz = RaizDoFirebird();
  const std::string pasta = Pasta().Caminho();
  for (const char* nome : {"UDF", "plugins", "lib", "firebird.msg", "plugins.conf", "fbtrace.conf"})
    if (fs::exists(raiz / nome)) fs::create_symlink(raiz / nome, fs::path(pasta) / nome);
  // The character set module is only taken from a real file below the root folder.
  fs::copy(raiz / "intl", fs::path(pasta) / "intl", fs::copy_options::recursive);
  fs::create_directory(pasta + "/lock");
  fs::create_directory(pasta + "/tmp");
  EscreverArquivo(pasta + "/firebird.conf", "RemoteServicePort = " + std::to_string(Porta()) +
                                                "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " + pasta +
                                                "/seguranca.fdb\n");
  EscreverArquivo(pasta + "/databases.conf", "");
  const std::vector<std::string> ambiente = {"FIREBIRD=" + pasta, "FIREBIRD_LOCK=" + pasta + "/lock",
                                             "FIREBIRD_TMP=" + pasta + "/tmp"};

  // The security database: an empty database that the Srp plugin fills with its first user,
  // made by isql on the engine embedded, with this folder's configuration.
  EscreverArquivo(pasta + "/seguranca.sql", "CREATE DATABASE '" + pasta + "/seguranca.fdb' USER '" + kUsuario +
                                                "';\nCREATE USER " + kUsuario + " PASSWORD '" + kSenha +
                                                "';\nCOMMIT;\n");
  Programa isql;
  isql.argumentos = {"/usr/bin/isql-fb", "-q", "-i", pasta + "/seguranca.sql"};
  isql.ambiente = ambiente;
  isql.pasta = pasta;
  isql.saida = pasta + "/seguranca.log";
  if (RodarAteOFim(isql, std::chrono::seconds(60)) != 0)
    throw std::runtime_error("isql could not make the security database: " + LerArquivo(pasta + "/seguranca.log"));

  Programa servidor;
  servidor.argumentos = {"/usr/sbin/firebird"};
  servidor.ambiente = ambiente;
  servidor.pasta = pasta;
  servidor.saida = pasta + "/firebird.out";
  Iniciar(servidor, "Firebird", [&](Processo& p) { return EsperarPorta(Porta(), p, std::chrono::seconds(60)); });
}

std::string ServidorFirebird::Endereco(const std::string& nome) const {
  return "127.0.0.1/" + std::to_string(Porta()) + ":" + Pasta().Caminho() + "/" + nome;
}

}  // namespace kiv::teste
