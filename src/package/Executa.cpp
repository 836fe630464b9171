#include "package/Executa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "comum/Vocabulario.h"
#include "platform/Regional.h"
#include "platform/Relogio.h"
#include "platform/Sinais.h"
#include "run/Interrupcao.h"
#include "run/Mensagens.h"
#include "run/udmKIVVW.h"

namespace kiv::package {
namespace {

// The process-wide module reference: filled by a run, empty again when the run returns.
std::unique_ptr<run::TdmKIVVW> dmKIVVW;
std::mutex guardaExecuta;

std::string MensagemDe(std::exception_ptr falha) {
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "falha desconhecida";
  }
}

// Frees the module the reference holds, emptying the reference first.
void LiberarModulo() {
  auto modulo = std::move(dmKIVVW);
  if (modulo) modulo->Liberar();
}

}  // namespace

std::string CarimboDeHora() {
  const auto agora = plataforma::Agora();
  const auto regional = plataforma::Regional();
  char data[32], hora[8], minuto[8];
  std::snprintf(data, sizeof data, "%02d-%02d-%04d ", agora.dia, agora.mes, agora.ano);
  std::snprintf(hora, sizeof hora, "%02d", agora.hora);
  std::snprintf(minuto, sizeof minuto, "%02d", agora.minuto);
  return std::string(data) + hora + regional.separadorHora + minuto;
}

namespace {

// The run's log, framed: the opening lines, the module's messages written after them, any failure
// line and the closing line.
run::TMensagens LogDoPacote(const std::string& caminho) {
  std::lock_guard lock(guardaExecuta);
  // Stop signals end the run at its next safe point, for the run only.
  const plataforma::SinaisDeParada sinais;
  run::TMensagens log;
  log.Adicionar("");
  log.Adicionar(vocabulario::kHifens);
  log.Adicionar(vocabulario::Linha(vocabulario::kInicio, CarimboDeHora()));
  log.Marcar();
  // The module holds the log while it exists; a failed run's messages are not part of the log.
  const auto retomar = [&log](bool descartar) {
    if (dmKIVVW) log = dmKIVVW->TomarMensagens();
    if (descartar) log.DescartarAposMarca();
    log.Marcar();
  };
  try {
    if (!dmKIVVW) dmKIVVW = std::make_unique<run::TdmKIVVW>();
    dmKIVVW->AssumirLog(std::move(log));
    dmKIVVW->ExecutaIntegracao(caminho);
    retomar(false);
    LiberarModulo();
  } catch (const run::ExecucaoInterrompida&) {
    // Stopped while waiting; the signal's line below says why.
    retomar(true);
    try {
      LiberarModulo();
    } catch (...) {
      log.Adicionar(vocabulario::Linha(vocabulario::kErroPacote, MensagemDe(std::current_exception())));
    }
  } catch (...) {
    retomar(true);
    log.Adicionar(vocabulario::Linha(vocabulario::kErroPacote, MensagemDe(std::current_exception())));
    // A failed run still writes the deliveries it recorded; a failure doing so is reported too.
    try {
      LiberarModulo();
    } catch (...) {
      log.Adicionar(vocabulario::Linha(vocabulario::kErroPacote, MensagemDe(std::current_exception())));
    }
  }
  if (const int sinal = plataforma::SinalDeParada()) log.Adicionar(run::LinhaDeInterrupcao(sinal));
  log.Adicionar(vocabulario::Linha(vocabulario::kFim, CarimboDeHora()));
  return log;
}

}  // namespace

char* TextoDoPacote(const std::string& caminho) noexcept {
  try {
    return LogDoPacote(caminho).Tomar();
  } catch (...) {
    // Memory ran out for the log itself: what can still be said, framed.
    try {
      run::TMensagens log;
      log.Adicionar("");
      log.Adicionar(vocabulario::Linha(vocabulario::kErroPacote, MensagemDe(std::current_exception())));
      return log.Tomar();
    } catch (...) {
      return nullptr;
    }
  }
}

std::vector<std::string> LinhasDoPacote(const std::string& caminho) noexcept {
  try {
    return LogDoPacote(caminho).TodasAsLinhas();
  } catch (...) {
    return {"", vocabulario::Linha(vocabulario::kErroPacote, MensagemDe(std::current_exception()))};
  }
}

std::string ExecutaPacote(const std::string& caminho) noexcept {
  try {
    const std::unique_ptr<char, decltype(&std::free)> texto(TextoDoPacote(caminho), &std::free);
    if (!texto) throw std::bad_alloc();
    return texto.get();
  } catch (...) {
    return "\r\nErro ao executar pacote: " + MensagemDe(std::current_exception()) + "\r\n";
  }
}

}  // namespace kiv::package
