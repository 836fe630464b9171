// kivxmlvw: runs one KIVXmlVW job for a scheduler (cron, a systemd timer), prints its log and a
// one-line summary, and exits with a status the scheduler can act on.
#include <chrono>
#include <clocale>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "LeituraLog.h"
#include "Metricas.h"
#include "Opcoes.h"
#include "PastaTravas.h"
#include "Pendentes.h"
#include "Resumo.h"
#include "Sistema.h"
#include "Verificacao.h"
#include "platform/Sinais.h"

namespace {

using namespace kiv::hospedeiro;

constexpr const char* kVersao = KIV_VERSAO;

void Uso() {
  std::printf(
      "Usage: kivxmlvw [--biblioteca PATH] [--quiet] [--metricas FILE] [--] JOB.xml\n"
      "       kivxmlvw [--biblioteca PATH] --config\n"
      "       kivxmlvw --pendentes [--data AAAA-MM-DD] JOB.xml\n"
      "       kivxmlvw --verificar JOB.xml\n"
      "       kivxmlvw --help | --version\n"
      "\n"
      "Runs the KIVXmlVW job described by JOB.xml, writes its log to standard output and a\n"
      "one-line summary to standard error.\n"
      "  --biblioteca PATH  load the package from PATH instead of %s\n"
      "                     (also --biblioteca=PATH)\n"
      "  --quiet, -q        write only the summary, not the log\n"
      "  --metricas FILE    after the run, write its counts, duration and status to FILE in the\n"
      "                     Prometheus text format (replaced whole, labelled by the job's name)\n"
      "  --config           print the package's parameter descriptor\n"
      "  --pendentes        list the day's deliveries of JOB.xml that were refused or failed and\n"
      "                     are not in the day's register, each with its last reason\n"
      "  --data AAAA-MM-DD  the day --pendentes lists (default: today)\n"
      "  --verificar, --check\n"
      "                     check JOB.xml without delivering: its elements, the database, the\n"
      "                     command and its rows, and a GET of the service's address; exits 0 when\n"
      "                     all is well, 1 for the job file, database or command, 4 for the service\n"
      "  --                 ends the options: what follows is the job file\n"
      "\n"
      "Exit status:\n"
      "  0  the run completed and every delivery it attempted was accepted (or none was due)\n"
      "  1  the run stopped at a line beginning \"Erro\" (configuration, connection, command,\n"
      "     selection, register, interruption)\n"
      "  2  usage error, or the package cannot be loaded\n"
      "  3  the run completed, but at least one delivery was refused or failed\n"
      "  4  the run completed, but no delivery reached the service (every one it attempted\n"
      "     failed on the way: connection, name resolution, time-out, TLS, HTTP error status)\n",
      kBibliotecaPadrao);
}

int Falha(const std::string& mensagem) {
  std::fprintf(stderr, "kivxmlvw: %s\n", mensagem.c_str());
  return kStatusUso;
}

// The day's register file the run used: named by the run's start date, or by the next day's
// when the run crossed midnight before it opened the register.
std::string Registro(const std::string& job, const ResumoExecucao& r) {
  if (!r.registroAberto || r.dataInicio.empty()) return {};
  std::error_code erro;
  const std::string arquivo = std::filesystem::absolute(ArquivoRegistro(job, r.dataInicio), erro).string();
  const std::string seguinte =
      std::filesystem::absolute(ArquivoRegistro(job, DiaSeguinte(r.dataInicio)), erro).string();
  if (!std::filesystem::exists(arquivo, erro) && std::filesystem::exists(seguinte, erro)) return seguinte;
  return arquivo;
}

// --config: the package's parameter descriptor.
int MostrarConfig(Pacote& pacote) {
  std::printf("%s\n", pacote.Config().c_str());
  return 0;
}

// The default: runs the job, writes its log and the summary; the status follows the log.
int ExecutarJob(Pacote& pacote, const Opcoes& opcoes) {
  if (const int sinal = kiv::plataforma::SinaisRetidos::Recebido()) {
    std::fprintf(stderr, "<3>kivxmlvw: stopped by %s before the run started\n", kiv::plataforma::NomeDoSinal(sinal).c_str());
    return kStatusInterrompida;
  }
  const auto inicio = std::chrono::steady_clock::now();
  std::unique_ptr<Pacote::Log> texto = pacote.Executar(opcoes.job);
  const auto duracao =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
  const std::string_view log = texto->Texto();
  if (!opcoes.quieto) {
    std::fwrite(log.data(), 1, log.size(), stdout);
    std::fflush(stdout);
  }
  const ResumoExecucao resumo = LerLog(log);
  texto.reset();
  const std::string registro = Registro(opcoes.job, resumo);
  // Under systemd, "<3>" gives the line the journal's error priority (journalctl -p err).
  const char* prioridade = resumo.status != kStatusConcluida ? "<3>" : "";
  std::fprintf(stderr, "%s%s\n", prioridade, LinhaResumo(resumo, registro, duracao).c_str());
  // What did not go is kept beside the register of the day the run used.
  if (!registro.empty()) {
    try {
      AnotarPendentes(ArquivoPendentes(registro), resumo.pendencias, HoraIso(std::chrono::system_clock::now()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "<3>kivxmlvw: %s\n", e.what());
    }
  }
  if (!opcoes.metricas.empty()) {
    try {
      GravarMetricas(opcoes.metricas, resumo, opcoes.job, duracao);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "<3>kivxmlvw: %s\n", e.what());
    }
  }
  return resumo.status;
}

// --pendentes: the day's deliveries still pending, one line each: key, kind, last time, last reason.
int ListarPendentes(const Opcoes& opcoes) {
  std::string dia = opcoes.data;
  if (dia.empty()) {
    const HoraLocal hoje = Local(std::chrono::system_clock::now());
    char texto[16];
    std::snprintf(texto, sizeof texto, "%04d%02d%02d", hoje.ano, hoje.mes, hoje.dia);
    dia = texto;
  }
  const std::string registro = ArquivoRegistro(opcoes.job, dia);
  try {
    for (const auto& p : PendentesDoDia(ArquivoPendentes(registro), registro))
      std::printf("%s %s %s %s\n", p.chave.c_str(), p.tipo.c_str(), p.hora.c_str(), p.motivo.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kivxmlvw: %s\n", e.what());
    return kStatusInterrompida;
  }
  return 0;
}

// The modes that run the package: loads it first.
int ComPacote(const Opcoes& opcoes) {
  std::string biblioteca = opcoes.biblioteca;
  if (biblioteca.empty()) biblioteca = BibliotecaPadrao();
  // The embedded engine reads its lock folder when the package first opens a database.
  DefinirPastaDeTravas();
  // A stop signal outside the run must not end the program before the log is out; one that
  // arrives before the run starts keeps it from starting.
  const kiv::plataforma::SinaisRetidos retidos;
  Pacote pacote(biblioteca);
  if (!pacote.Valido()) return Falha(biblioteca + " is not a KIVXmlVW package");
  return opcoes.modo == Modo::Config ? MostrarConfig(pacote) : ExecutarJob(pacote, opcoes);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  PrepararSaida();
  try {
    Opcoes opcoes;
    try {
      opcoes = LerOpcoes(Argumentos(argc, argv));
    } catch (const ErroUso& e) {
      return Falha(std::string(e.what()) + "; see kivxmlvw --help");
    }
    switch (opcoes.modo) {
      case Modo::Ajuda:
        Uso();
        return 0;
      case Modo::Versao:
        std::printf("kivxmlvw %s\n", kVersao);
        return 0;
      case Modo::Pendentes:
        return ListarPendentes(opcoes);
      case Modo::Verificar:
        DefinirPastaDeTravas();
        return VerificarJob(opcoes.job, stdout);
      default:
        return ComPacote(opcoes);
    }
  } catch (const std::exception& e) {
    return Falha(e.what());
  }
}
