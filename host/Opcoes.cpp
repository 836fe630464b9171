// The host program's command line: each argument read once, the first error reported alone.
#include "Opcoes.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace kiv::hospedeiro {
namespace {

// "AAAA-MM-DD" as "AAAAMMDD", for a real day only.
std::string Data(const std::string& texto) {
  const bool forma = texto.size() == 10 && texto[4] == '-' && texto[7] == '-';
  int campos[3] = {0, 0, 0};
  const size_t inicio[3] = {0, 5, 8}, tamanho[3] = {4, 2, 2};
  for (int i = 0; forma && i < 3; ++i)
    for (const char c : texto.substr(inicio[i], tamanho[i])) {
      if (c < '0' || c > '9') throw ErroUso("--data takes a day as AAAA-MM-DD, not " + texto);
      campos[i] = campos[i] * 10 + (c - '0');
    }
  using namespace std::chrono;
  if (!forma || !year_month_day(year(campos[0]), month(static_cast<unsigned>(campos[1])), day(static_cast<unsigned>(campos[2]))).ok())
    throw ErroUso("--data takes a day as AAAA-MM-DD, not " + texto);
  return texto.substr(0, 4) + texto.substr(5, 2) + texto.substr(8, 2);
}

}  // namespace

Opcoes LerOpcoes(const std::vector<std::string>& argumentos) {
  Opcoes o;
  bool modoDado = false;
  auto definirModo = [&](Modo m, std::string_view nome) {
    if (modoDado && o.modo != m) throw ErroUso(std::string(nome) + " cannot be combined with another mode");
    o.modo = m;
    modoDado = true;
  };
  auto definirJob = [&](const std::string& arg) {
    if (!o.job.empty()) throw ErroUso("only one job file may be given");
    if (arg.empty()) throw ErroUso("the job file name is empty");
    o.job = arg;
  };

  bool opcoes = true;
  for (size_t i = 0; i < argumentos.size(); ++i) {
    const std::string& arg = argumentos[i];
    if (!opcoes || arg.size() < 2 || arg[0] != '-') {
      definirJob(arg);
      continue;
    }
    if (arg == "--") {
      opcoes = false;
      continue;
    }
    // "--name=value": the name, and the value given with it.
    std::string nome = arg;
    std::optional<std::string> valor;
    if (const size_t igual = arg.find('='); arg.rfind("--", 0) == 0 && igual != std::string::npos) {
      nome = arg.substr(0, igual);
      valor = arg.substr(igual + 1);
    }
    auto semValor = [&] {
      if (valor) throw ErroUso("option " + nome + " takes no value");
    };
    auto comValor = [&](std::string_view oQue) {
      if (!valor) {
        if (i + 1 >= argumentos.size()) throw ErroUso("option " + nome + " needs " + std::string(oQue));
        valor = argumentos[++i];
      }
      if (valor->empty()) throw ErroUso("option " + nome + " needs " + std::string(oQue));
      return *valor;
    };

    // Help and version answer at once, whatever else the line holds after them.
    if (nome == "--help" || nome == "-h") {
      semValor();
      o.modo = Modo::Ajuda;
      return o;
    }
    if (nome == "--version") {
      semValor();
      o.modo = Modo::Versao;
      return o;
    }
    if (nome == "--config") {
      semValor();
      definirModo(Modo::Config, nome);
    } else if (nome == "--pendentes") {
      semValor();
      definirModo(Modo::Pendentes, nome);
    } else if (nome == "--verificar" || nome == "--check") {
      semValor();
      definirModo(Modo::Verificar, nome);
    } else if (nome == "--data") {
      o.data = Data(comValor("a day (AAAA-MM-DD)"));
    } else if (nome == "--metricas") {
      o.metricas = comValor("a file");
    } else if (nome == "--quiet" || nome == "-q") {
      semValor();
      o.quieto = true;
    } else if (nome == "--biblioteca") {
      o.biblioteca = comValor("a path");
    } else {
      throw ErroUso("unknown option " + nome);
    }
  }
  if (o.modo != Modo::Config && o.job.empty()) throw ErroUso("no job file given");
  if (!o.data.empty() && o.modo != Modo::Pendentes) throw ErroUso("--data is taken with --pendentes only");
  if (!o.metricas.empty() && o.modo != Modo::Executar) throw ErroUso("--metricas is taken with a run only");
  if (o.modo == Modo::Config && !o.job.empty())
    throw ErroUso("a job file is not taken with this mode: " + o.job);
  return o;
}

}  // namespace kiv::hospedeiro
