// The metrics file of a job: written whole after every run, read back only for the time of the
// last success.
#include "Metricas.h"
#include "Sistema.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::hospedeiro {
namespace {

// The metric name TextoMetricas writes and UltimoSucesso searches for; both use this one constant,
// so the last success carries over from run to run.
constexpr std::string_view kUltimoSucesso = "kivxmlvw_last_success_timestamp_seconds";

// A label value as the text format writes it: backslash, quote and line break escaped.
std::string Rotulo(std::string_view valor) {
  // Example: the value a"b becomes a\"b, so the value cannot close its quotes early.
  std::string r;
  for (const char c : valor) {
    if (c == '\\' || c == '"') {
      r += '\\';
      r += c;
    } else if (c == '\n') {
      r += "\\n";
    } else {
      r += c;
    }
  }
  return r;
}

// Milliseconds as seconds with three decimals and a point, whatever the locale.
std::string Segundos(std::chrono::milliseconds d) {
  // A negative duration counts as zero. The remainder is padded to three digits: 1234 ms gives
  // "1.234" and 5 ms gives "0.005".
  const long long ms = d.count() < 0 ? 0 : d.count();
  char texto[32];
  std::snprintf(texto, sizeof texto, "%lld.%03lld", ms / 1000, ms % 1000);
  return texto;
}

}  // namespace

std::string NomeDoJob(const std::string& job) {
  std::error_code erro;
  const std::filesystem::path caminho = std::filesystem::absolute(job, erro).lexically_normal();
  // lexically_normal drops "." and "..", so "/jobs/loja1/job.xml" and "./job.xml" both name the
  // folder that holds the file. "/jobs/loja1.xml" gives "loja1".
  if (caminho.filename() == "job.xml" && caminho.has_parent_path()) return caminho.parent_path().filename().string();
  std::string nome = caminho.filename().string();
  // Only a lowercase ".xml" ending is cut, and only from a name longer than the ending: "A.XML"
  // and ".xml" stay as they are.
  if (nome.size() > 4 && nome.substr(nome.size() - 4) == ".xml") nome.resize(nome.size() - 4);
  return nome;
}

std::string TextoMetricas(const ResumoExecucao& r, std::string_view nomeJob, std::chrono::milliseconds duracao,
                          long long agora, long long ultimoSucesso) {
  const std::string job = "job=\"" + Rotulo(nomeJob) + "\"";
  std::string t;
  // Each call adds a HELP line, a TYPE line and one sample. A non-empty outroRotulo must begin
  // with a comma, because it follows the job label inside the braces.
  auto metrica = [&](std::string_view nome, std::string_view ajuda, const std::string& valor,
                     std::string_view outroRotulo = {}) {
    t += "# HELP " + std::string(nome) + " " + std::string(ajuda) + "\n";
    t += "# TYPE " + std::string(nome) + " gauge\n";
    t += std::string(nome) + "{" + job + std::string(outroRotulo) + "} " + valor + "\n";
  };
  metrica("kivxmlvw_last_run_selected", "Rows the last run's selection returned.", std::to_string(r.selecionadas));
  // This metric has two samples under one HELP and TYPE pair, so it is written here rather than
  // through metrica.
  t += "# HELP kivxmlvw_last_run_delivered Deliveries of the last run the web service accepted, by kind (E invoice, C cancellation).\n"
       "# TYPE kivxmlvw_last_run_delivered gauge\n";
  t += "kivxmlvw_last_run_delivered{" + job + ",kind=\"E\"} " + std::to_string(r.entreguesNFe) + "\n";
  t += "kivxmlvw_last_run_delivered{" + job + ",kind=\"C\"} " + std::to_string(r.entreguesCancelamento) + "\n";
  metrica("kivxmlvw_last_run_skipped", "Deliveries of the last run that the day's register already held.",
          std::to_string(r.jaEnviadas));
  metrica("kivxmlvw_last_run_refused", "Answers of the last run with a code other than 100.", std::to_string(r.recusadas));
  metrica("kivxmlvw_last_run_failed", "Rows, files and deliveries of the last run that failed.", std::to_string(r.falhas));
  metrica("kivxmlvw_last_run_duration_seconds", "Wall-clock time of the last run.", Segundos(duracao));
  metrica("kivxmlvw_last_run_exit_status", "Exit status of the last run (0 all well, 1 stopped, 3 refusals or failures, 4 service not reached).",
          std::to_string(r.status));
  metrica("kivxmlvw_last_run_timestamp_seconds", "Unix time the last run ended.", std::to_string(agora));
  // A run with status 0 records its own end time. Any other status keeps the earlier value, which
  // is 0 when the old file held none.
  metrica(kUltimoSucesso, "Unix time the last run with exit status 0 ended (0 when none did).",
          std::to_string(r.status == kStatusConcluida ? agora : ultimoSucesso));
  return t;
}

long long UltimoSucesso(std::string_view texto, std::string_view nomeJob) {
  // Matches only the sample line for this job with no other label, exactly as TextoMetricas writes
  // it. The trailing blank marks where the value starts.
  const std::string amostra = std::string(kUltimoSucesso) + "{job=\"" + Rotulo(nomeJob) + "\"} ";
  for (size_t p = 0; p < texto.size();) {
    size_t q = texto.find('\n', p);
    if (q == std::string_view::npos) q = texto.size();
    const std::string_view linha = texto.substr(p, q - p);
    p = q + 1;
    if (linha.substr(0, amostra.size()) != amostra) continue;
    const std::string valor(linha.substr(amostra.size()));
    char* fim = nullptr;
    errno = 0;
    const long long v = std::strtoll(valor.c_str(), &fim, 10);
    // The rest of the line must be a whole non-negative integer. A malformed line is skipped and
    // the search goes on.
    if (errno == 0 && fim != valor.c_str() && *fim == '\0' && v >= 0) return v;
  }
  return 0;
}

void GravarMetricas(const std::string& arquivo, const ResumoExecucao& r, const std::string& job,
                    std::chrono::milliseconds duracao) {
  const std::string nome = NomeDoJob(job);
  long long anterior = 0;
  // A missing or unreadable file leaves the previous success at 0.
  if (std::ifstream entrada(arquivo, std::ios::binary); entrada) {
    std::ostringstream texto;
    texto << entrada.rdbuf();
    anterior = UltimoSucesso(texto.str(), nome);
  }
  const long long agora =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string texto = TextoMetricas(r, nome, duracao, agora, anterior);

  // The old file has already been read at this point, so its last success is not lost when it is
  // replaced.
  SubstituirMetricas(arquivo, texto);
}

}  // namespace kiv::hospedeiro
