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

// Reads the arguments in order, each once; the first error is thrown as ErroUso.
class LeitorOpcoes {
 public:
  explicit LeitorOpcoes(const std::vector<std::string>& argumentos) : argumentos_(argumentos) {}

  Opcoes Ler() {
    for (i_ = 0; i_ < argumentos_.size(); ++i_) {
      const std::string& arg = argumentos_[i_];
      if (!opcoes_ || arg.size() < 2 || arg[0] != '-') {
        DefinirJob(arg);
        continue;
      }
      if (arg == "--") {
        opcoes_ = false;
        continue;
      }
      SepararValor(arg);
      if (LerOpcao()) return o_;
    }
    ConferirCombinacao();
    return o_;
  }

 private:
  void DefinirModo(Modo m) {
    if (modoDado_ && o_.modo != m) throw ErroUso(nome_ + " cannot be combined with another mode");
    o_.modo = m;
    modoDado_ = true;
  }

  void DefinirJob(const std::string& arg) {
    if (!o_.job.empty()) throw ErroUso("only one job file may be given");
    if (arg.empty()) throw ErroUso("the job file name is empty");
    o_.job = arg;
  }

  // "--name=value": the name, and the value given with it.
  void SepararValor(const std::string& arg) {
    nome_ = arg;
    valor_.reset();
    if (const size_t igual = arg.find('='); arg.rfind("--", 0) == 0 && igual != std::string::npos) {
      nome_ = arg.substr(0, igual);
      valor_ = arg.substr(igual + 1);
    }
  }

  void SemValor() const {
    if (valor_) throw ErroUso("option " + nome_ + " takes no value");
  }

  // The option's value: given with it, or the next argument.
  std::string ComValor(std::string_view oQue) {
    if (!valor_) {
      if (i_ + 1 >= argumentos_.size()) throw ErroUso("option " + nome_ + " needs " + std::string(oQue));
      valor_ = argumentos_[++i_];
    }
    if (valor_->empty()) throw ErroUso("option " + nome_ + " needs " + std::string(oQue));
    return *valor_;
  }

  // Reads the option named; true for help and version, which answer at once, whatever else the
  // line holds after them.
  bool LerOpcao() {
    if (nome_ == "--help" || nome_ == "-h" || nome_ == "--version") {
      SemValor();
      o_.modo = nome_ == "--version" ? Modo::Versao : Modo::Ajuda;
      return true;
    }
    if (nome_ == "--config") {
      SemValor();
      DefinirModo(Modo::Config);
    } else if (nome_ == "--pendentes") {
      SemValor();
      DefinirModo(Modo::Pendentes);
    } else if (nome_ == "--verificar" || nome_ == "--check") {
      SemValor();
      DefinirModo(Modo::Verificar);
    } else if (nome_ == "--data") {
      o_.data = Data(ComValor("a day (AAAA-MM-DD)"));
    } else if (nome_ == "--metricas") {
      o_.metricas = ComValor("a file");
    } else if (nome_ == "--quiet" || nome_ == "-q") {
      SemValor();
      o_.quieto = true;
    } else if (nome_ == "--biblioteca") {
      o_.biblioteca = ComValor("a path");
    } else {
      throw ErroUso("unknown option " + nome_);
    }
    return false;
  }

  // The options each mode takes, and the job file it needs.
  void ConferirCombinacao() const {
    if (o_.modo != Modo::Config && o_.job.empty()) throw ErroUso("no job file given");
    if (!o_.data.empty() && o_.modo != Modo::Pendentes) throw ErroUso("--data is taken with --pendentes only");
    if (!o_.metricas.empty() && o_.modo != Modo::Executar) throw ErroUso("--metricas is taken with a run only");
    if (o_.modo == Modo::Config && !o_.job.empty())
      throw ErroUso("a job file is not taken with this mode: " + o_.job);
  }

  const std::vector<std::string>& argumentos_;
  size_t i_ = 0;
  bool opcoes_ = true;  // options are read until "--"
  bool modoDado_ = false;
  std::string nome_;
  std::optional<std::string> valor_;
  Opcoes o_;
};

}  // namespace

Opcoes LerOpcoes(const std::vector<std::string>& argumentos) { return LeitorOpcoes(argumentos).Ler(); }

}  // namespace kiv::hospedeiro
