// kivxmlvw: runs one KIVXmlVW job for a scheduler (cron, a systemd timer), prints its log and a
// one-line summary, and exits with a status the scheduler can act on.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "LeituraLog.h"
#include "Resumo.h"
#include "platform/Biblioteca.h"
#include "platform/Sinais.h"

namespace {

using namespace kiv::hospedeiro;

constexpr const char* kVersao = KIV_VERSAO;

using FnKiv = bool (*)();
using FnConfig = void (*)(char**);
using FnExecuta = void (*)(char**, const char*);

void Uso(std::FILE* saida) {
  std::fprintf(saida,
               "Usage: kivxmlvw [--biblioteca PATH] [--quiet] JOB.xml\n"
               "       kivxmlvw [--biblioteca PATH] --config\n"
               "       kivxmlvw --help | --version\n"
               "\n"
               "Runs the KIVXmlVW job described by JOB.xml, writes its log to standard output and a\n"
               "one-line summary to standard error.\n"
               "  --biblioteca PATH  load the package from PATH instead of ../lib/libKIVXmlVW.so\n"
               "                     beside this program\n"
               "  --quiet, -q        write only the summary, not the log\n"
               "  --config           print the package's parameter descriptor\n"
               "\n"
               "Exit status:\n"
               "  0  the run completed and every delivery it attempted was accepted (or none was due)\n"
               "  1  the run stopped at a line beginning \"Erro\" (configuration, connection, command,\n"
               "     selection, register, interruption)\n"
               "  2  usage error, or the package cannot be loaded\n"
               "  3  the run completed, but at least one delivery was refused or failed\n");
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

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");

  std::string biblioteca;
  std::string job;
  bool config = false;
  bool quieto = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Uso(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kivxmlvw %s\n", kVersao);
      return 0;
    }
    if (arg == "--config") {
      config = true;
    } else if (arg == "--quiet" || arg == "-q") {
      quieto = true;
    } else if (arg == "--biblioteca") {
      if (++i >= argc) return Falha("--biblioteca needs a path");
      biblioteca = argv[i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      Uso(stderr);
      return Falha("unknown option " + std::string(arg));
    } else if (job.empty()) {
      job = arg;
    } else {
      Uso(stderr);
      return Falha("only one job file may be given");
    }
  }
  if (!config && job.empty()) {
    Uso(stderr);
    return Falha("no job file given");
  }
  if (biblioteca.empty()) {
    // Installed, the package sits in a folder of its own (lib/kivxmlvw/, where no other program
    // looks for libraries); in the build tree it sits in lib/.
    const std::string pasta = kiv::plataforma::PastaDoExecutavel();
    std::error_code erro;
    biblioteca = pasta + "/../lib/kivxmlvw/libKIVXmlVW.so";
    if (!std::filesystem::exists(biblioteca, erro)) biblioteca = pasta + "/../lib/libKIVXmlVW.so";
  }

  try {
    // A stop signal outside the run must not end the program before the log is out; one that
    // arrives before the run starts keeps it from starting.
    const kiv::plataforma::SinaisRetidos retidos;
    kiv::plataforma::Biblioteca pacote(biblioteca);
    auto kiv = reinterpret_cast<FnKiv>(pacote.Simbolo("Kiv"));
    auto cfg = reinterpret_cast<FnConfig>(pacote.Simbolo("Config"));
    auto executa = reinterpret_cast<FnExecuta>(pacote.Simbolo("Executa"));
    if (!kiv || !cfg || !executa || !kiv()) return Falha(biblioteca + " is not a KIVXmlVW package");

    char* texto = nullptr;
    if (config) {
      cfg(&texto);
      std::printf("%s\n", texto ? texto : "");
      std::free(texto);
      return 0;
    }
    if (const int sinal = kiv::plataforma::SinaisRetidos::Recebido()) {
      std::fprintf(stderr, "kivxmlvw: stopped by %s before the run started\n", kiv::plataforma::NomeDoSinal(sinal).c_str());
      return 1;
    }
    const auto inicio = std::chrono::steady_clock::now();
    executa(&texto, job.c_str());
    const auto duracao =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    // The log is written from the package's buffer itself: a large run's log is not copied.
    const std::string_view log = texto ? std::string_view(texto) : std::string_view();
    if (!quieto) {
      std::fwrite(log.data(), 1, log.size(), stdout);
      std::fflush(stdout);
    }
    const ResumoExecucao resumo = LerLog(log);
    std::free(texto);
    std::fprintf(stderr, "%s\n", LinhaResumo(resumo, Registro(job, resumo), duracao).c_str());
    return resumo.status;
  } catch (const std::exception& e) {
    return Falha(e.what());
  }
}
