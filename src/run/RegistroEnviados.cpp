// The register's life: set-up under the Work folder's locks, recordings, the journal kept in step,
// and the writes of the file.
#include "run/RegistroEnviados.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "comum/Limites.h"
#include "platform/Arquivos.h"
#include "run/DiarioEnviados.h"
#include "run/PacoteDados.h"
#include "run/TabelaEnviados.h"

namespace kiv::run {

using namespace registro;

namespace {

using Relogio = std::chrono::steady_clock;
constexpr auto kIntervaloGravacao = std::chrono::seconds(1);

// Room the Work folder must have beyond the register itself, so a run does not start delivering
// into a disk that cannot take its recordings.
constexpr unsigned long long kMargemLivre = 256ULL << 10;

// Room a run keeps reserved on the disk ahead of its journal, topped up when half is used: the
// acceptances of the exchanges in flight when the disk fills still reach the journal.
constexpr size_t kReservaDiario = 64 << 10;

}  // namespace

struct TRegistroEnviados::Estado {
  bool aberto = false;
  std::string arquivo;
  std::string trava;  // the lock file every writer of the Work folder's registers takes
  Tabela tabela;
  OrdemDaTabela ordem;
  bool pendente = false;  // recordings not yet in the file
  // The file's bytes as this register last read or wrote them: while the file still holds
  // them, no one else has written it and a save need not read it again.
  std::optional<std::string> conteudoConhecido;
  std::optional<Relogio::time_point> ultimaGravacao;
  bool temporariosVistos = false;  // writers killed half-way leave temporary files: removed once
  // The Work folder reserved for this run until its register is written (OpcoesPreparo).
  std::optional<plataforma::TravaExclusiva> reserva;
  std::string diario;
  std::optional<plataforma::ArquivoDeAcrescimo> diarioAberto;
  bool diarioComEntradas = false;  // the journal holds acceptances (taken in at load, or appended)
  bool diarioSujo = false;         // appended since it was last flushed to disk
  bool gravou = false;             // this register wrote the file, with everything it holds
  std::optional<Relogio::time_point> ultimaSincronizacao;
  std::optional<std::string> falha;  // the first write that failed

  void Falhou(const std::string& mensagem) {
    if (!falha) falha = mensagem;
  }
};

TRegistroEnviados::TRegistroEnviados() : estado_(std::make_unique<Estado>()) {}

TRegistroEnviados::~TRegistroEnviados() {
  try {
    Fechar();
  } catch (...) {
    // The owner that wants the failure calls Fechar() itself.
  }
}

namespace {

// "Pasta de trabalho <pasta> não pode ser usada: <motivo>".
std::runtime_error PastaInutil(const std::string& pastaWork, const std::string& motivo) {
  return std::runtime_error("Pasta de trabalho " + pastaWork + " não pode ser usada: " + motivo);
}

// A file of the register that cannot be read: its error names the file.
std::runtime_error FalhaDeCarga(const std::string& arquivo, const std::system_error& e) {
  const bool link = e.code() == std::errc::too_many_symbolic_link_levels;
  return std::runtime_error("Registro de enviados " + arquivo + " não pode ser carregado: " +
                            (link ? "é um link simbólico, que não é seguido" : e.code().message()));
}

// Makes sure the Work folder exists, can be written and its save lock taken; with `opcoes`'
// reservarPasta, reserves it for this run (the reservation returned). Without a folder the run
// can write and lock, every acceptance of the run would be lost at its end.
std::optional<plataforma::TravaExclusiva> ProvarPasta(const std::string& pastaWork, const std::string& trava,
                                                      const OpcoesPreparo& opcoes) {
  const std::string travaExecucao = pastaWork + "/NfeEnvVW.execucao.lock";
  std::optional<plataforma::TravaExclusiva> reserva;
  try {
    plataforma::CriarPastas(pastaWork);
    plataforma::ProvarEscrita(pastaWork);
    if (opcoes.reservarPasta) {
      try {
        reserva.emplace(travaExecucao, LimitesAtuais().esperaExecucao, opcoes.desistir);
      } catch (const plataforma::TravaOcupada& e) {
        throw std::runtime_error("Pasta de trabalho " + pastaWork + " em uso por outra execução do pacote: " + e.what());
      }
    }
    plataforma::TravaExclusiva prova(trava, LimitesAtuais().esperaTravaRegistro);
  } catch (const std::system_error& e) {
    throw PastaInutil(pastaWork, e.what());
  } catch (const plataforma::TravaOcupada& e) {
    throw PastaInutil(pastaWork, e.what());
  }
  return reserva;
}

// The register file's bytes when it exists, and its entries.
std::optional<std::string> CarregarArquivo(const std::string& arquivo, Tabela& tabela) {
  std::optional<std::string> conteudo;
  try {
    conteudo = plataforma::LerSeExistir(arquivo);
  } catch (const std::system_error& e) {
    throw FalhaDeCarga(arquivo, e);
  }
  if (conteudo) {
    try {
      tabela = InterpretarPacote(*conteudo);
    } catch (const std::exception& e) {
      throw std::runtime_error("Registro de enviados " + arquivo + " não pode ser carregado: " + e.what());
    }
  }
  return conteudo;
}

// Takes in the acceptances a killed run recorded after its last write of the register; how many.
size_t CarregarDiario(const std::string& diario, Tabela& tabela) {
  try {
    if (const auto registros = plataforma::LerSeExistir(diario)) return AplicarDiario(tabela, *registros);
  } catch (const std::system_error& e) {
    throw FalhaDeCarga(diario, e);
  }
  return 0;
}

// The register is rewritten whole: a folder without room for it would fail a run's first write
// after deliveries have begun.
void ProvarEspaco(const std::string& pastaWork, size_t tamanhoRegistro) {
  try {
    const unsigned long long livre = plataforma::EspacoLivre(pastaWork);
    const unsigned long long preciso = tamanhoRegistro + kMargemLivre;
    if (livre < preciso)
      throw PastaInutil(pastaWork, "há " + std::to_string(livre) + " bytes livres, e o registro precisa de " +
                                       std::to_string(preciso));
  } catch (const std::system_error& e) {
    throw PastaInutil(pastaWork, e.what());
  }
}

// A run opens its journal at set-up, with room reserved, so its first acceptance never meets a
// full disk.
plataforma::ArquivoDeAcrescimo AbrirDiario(const std::string& pastaWork, const std::string& diario) {
  try {
    plataforma::ArquivoDeAcrescimo aberto(diario);
    aberto.Reservar(kReservaDiario);
    return aberto;
  } catch (const std::system_error& e) {
    throw PastaInutil(pastaWork, e.what());
  }
}

}  // namespace

void TRegistroEnviados::Preparar(const std::string& pastaWork, const std::string& arquivo,
                                 const OpcoesPreparo& opcoes) {
  estado_ = std::make_unique<Estado>();
  const std::string trava = plataforma::PastaDe(arquivo) + "/NfeEnvVW.lock";
  std::optional<plataforma::TravaExclusiva> reserva = ProvarPasta(pastaWork, trava, opcoes);
  Tabela tabela;
  std::optional<std::string> conteudo = CarregarArquivo(arquivo, tabela);
  const std::string diario = DiarioDoRegistro(arquivo);
  const size_t doDiario = CarregarDiario(diario, tabela);
  std::optional<plataforma::ArquivoDeAcrescimo> diarioAberto;
  if (opcoes.reservarPasta) {
    ProvarEspaco(pastaWork, conteudo ? conteudo->size() : 0);
    diarioAberto.emplace(AbrirDiario(pastaWork, diario));
  }

  estado_->diario = diario;
  estado_->diarioAberto = std::move(diarioAberto);
  estado_->diarioComEntradas = doDiario > 0;
  // A run writes what it took in from the journal into the register; a reader writes nothing.
  estado_->pendente = doDiario > 0 && opcoes.reservarPasta;
  estado_->arquivo = arquivo;
  estado_->trava = trava;
  estado_->reserva = std::move(reserva);
  estado_->tabela = std::move(tabela);
  estado_->conteudoConhecido = std::move(conteudo);
  estado_->aberto = true;
}

bool TRegistroEnviados::Localizar(const std::string& chave, const std::string& tipo) const {
  return Achar(estado_->tabela, chave, tipo) != nullptr;
}

std::optional<TEntradaEnviada> TRegistroEnviados::Entrada(const std::string& chave, const std::string& tipo) const {
  const auto* achado = Achar(estado_->tabela, chave, tipo);
  if (!achado) return std::nullopt;
  return TEntradaEnviada{achado->first.chave, achado->first.tipo, achado->second.status, achado->second.descricao};
}

void TRegistroEnviados::Registrar(const std::string& chave, const std::string& tipo, const std::string& status,
                                  const std::string& descricao) {
  auto& e = *estado_;
  const auto [entrada, nova] =
      e.tabela.insert_or_assign(Par{stfEnviadosCHAVE_NFE.Ajustar(chave), stfEnviadosTIPO.Ajustar(tipo)},
                                Resposta{stfEnviadosStatus.Ajustar(status), stfEnviadosDESCRICAO.Ajustar(descricao)});
  if (nova) e.ordem.Acrescentada(&*entrada);
  if (!e.aberto) return;
  e.pendente = true;
  try {
    if (!e.diarioAberto) e.diarioAberto.emplace(e.diario);
    e.diarioAberto->Anexar(LinhaDoDiario(entrada->first, entrada->second));
    e.diarioComEntradas = e.diarioSujo = true;
    if (e.diarioAberto->Reservado() < kReservaDiario / 2) e.diarioAberto->Reservar(kReservaDiario);
  } catch (const std::exception& falha) {
    e.Falhou("Registro de enviados " + e.arquivo + " não pode ser gravado: " + falha.what());
  }
  Manter();
}

void TRegistroEnviados::Manter() {
  auto& e = *estado_;
  if (!e.aberto) return;
  const auto agora = Relogio::now();
  if (e.diarioSujo && (!e.ultimaSincronizacao || agora - *e.ultimaSincronizacao >= kIntervaloGravacao)) {
    e.ultimaSincronizacao = agora;
    try {
      e.diarioAberto->Sincronizar();
      e.diarioSujo = false;
    } catch (const std::exception& falha) {
      e.Falhou("Registro de enviados " + e.arquivo + " não pode ser gravado: " + falha.what());
    }
  }
  if (!e.pendente) return;
  if (e.ultimaGravacao && agora - *e.ultimaGravacao < kIntervaloGravacao) return;
  e.ultimaGravacao = agora;
  try {
    Gravar();
  } catch (const std::exception& falha) {
    // The entries stay pending: the next write retries them.
    e.Falhou(falha.what());
  }
}

bool TRegistroEnviados::FalhouGravacao() const { return estado_->falha.has_value(); }

void TRegistroEnviados::Fechar() {
  auto& e = *estado_;
  if (!e.aberto) return;
  e.aberto = false;
  // The folder is given back whether the last write worked or not.
  struct Devolver {
    std::optional<plataforma::TravaExclusiva>& reserva;
    ~Devolver() { reserva.reset(); }
  } devolver{e.reserva};
  try {
    if (e.pendente || !plataforma::Existe(e.arquivo)) Gravar();
    // Everything the journal held is in the register now: a run, or a register that wrote it,
    // lets the journal go.
    const bool dono = e.diarioAberto.has_value() || (e.diarioComEntradas && e.gravou);
    e.diarioAberto.reset();
    if (dono) plataforma::RemoverArquivo(e.diario);
  } catch (const std::exception&) {
    if (!e.falha) throw;
  }
  // A run that stopped delivering because a write failed says so, even when this last one worked.
  if (e.falha) throw std::runtime_error(*e.falha);
}

// Writes the union of the file and the table under the Work folder's lock, so that processes
// sharing the folder never drop each other's entries; for the same pair the table's answer wins.
void TRegistroEnviados::Gravar() {
  auto& e = *estado_;
  try {
    plataforma::TravaExclusiva trava(e.trava, LimitesAtuais().esperaTravaRegistro);
    if (!e.temporariosVistos) {
      plataforma::RemoverTemporariosAbandonados(e.arquivo);
      e.temporariosVistos = true;
    }
    if (auto conteudo = plataforma::LerSeExistir(e.arquivo)) {
      if (conteudo != e.conteudoConhecido) {
        Tabela noDisco;
        try {
          noDisco = InterpretarPacote(*conteudo);
        } catch (const std::exception& falha) {
          throw std::runtime_error(std::string("o arquivo existente é inválido: ") + falha.what());
        }
        e.tabela.merge(noDisco);  // keeps the table's entry where both hold the pair
        e.ordem.Invalidar();
        e.conteudoConhecido = std::move(conteudo);
      }
      if (!e.pendente) return;  // the file already holds every entry of the table
    }
    std::string novo = SerializarPacote(e.ordem.Atual(e.tabela));
    plataforma::SubstituirArquivo(e.arquivo, novo);
    e.conteudoConhecido = std::move(novo);
    e.pendente = false;
    e.gravou = true;
    // The register holds every acceptance now: the journal starts over.
    if (e.diarioAberto) {
      try {
        e.diarioAberto->Esvaziar();
      } catch (const std::exception&) {
        // Its entries are in the register: taking them in again at the next load changes nothing.
      }
      try {
        e.diarioAberto->Reservar(kReservaDiario);
      } catch (const std::exception& falha) {
        e.Falhou("Registro de enviados " + e.arquivo + " não pode ser gravado: " + falha.what());
      }
    }
  } catch (const std::exception& falha) {
    throw std::runtime_error("Registro de enviados " + e.arquivo + " não pode ser gravado: " + falha.what());
  }
}

bool TRegistroEnviados::Aberto() const { return estado_->aberto; }
size_t TRegistroEnviados::Quantidade() const { return estado_->tabela.size(); }

}  // namespace kiv::run